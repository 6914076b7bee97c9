#include "compiler/ppgCompiler.h"
