// The program's version: the project's version number, followed by the git
// commit it was built from when it was built from a clone.
#pragma once

namespace mirvale {

const char* programVersion();

}  // namespace mirvale
