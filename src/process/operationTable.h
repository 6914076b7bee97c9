// One description per processing operation: its recipe name, its
// parameters with their types, limits, defaults and units, how it merges
// with the same operation recorded just before it, its caption and the
// factory of its element. The element classes (process.h) only apply
// themselves; the recipe reader and writer (recipe.h), the command line's
// help and the window's forms read everything else from here, so that a new
// operation is one description in operationTable.cpp plus one element
// class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"
#include "process/process.h"
#include "process/processCommands.h"

namespace mirvale {

enum class TParameterType : std::uint8_t {
  whole,   // a whole number (a count of points, a point index)
  number,  // a decimal number
  choice,  // one of `words` (radio buttons in the window)
  flag,    // on or off (a check box); `words` are the off and on words
  file,    // either file of a data-file pair
};

// A parameter's value: `number` for whole numbers, numbers, the index of a
// choice and a flag (0 or 1); `text` for a file. As a field's content, the
// text of a whole-number or number field is in `text` too.
struct TParameterValue {
  double number = 0;
  std::string text;
};

struct TParameter {
  // The name in help texts and limit messages ("points", "width").
  std::string name;
  // How the recipe syntax shows the value ("N", "DEG", "FILE").
  std::string placeholder;
  TParameterType type = TParameterType::number;
  // The closed range a value must lie in. For whole numbers and numbers it
  // is the range of the element's field, so that every value taken can be
  // recorded, written to a recipe and replayed.
  double minimum = 0;
  double maximum = 0;
  // The value a new element of the kind holds.
  double defaultValue = 0;
  // What a fresh form field shows when that differs from the default.
  std::string fieldText;
  // What an empty field of a value left to the data set stands for, as the
  // window's field shows it ("from the data set" when empty).
  std::string leftEmpty;
  // "Hz", "degree", "point(s)"; empty for plain numbers.
  std::string unit;
  // Choice: the word of each value, first the word written and then the
  // other spellings read. Flag: index 0 the words of off (may be empty),
  // index 1 those of on.
  std::vector<std::vector<std::string>> words;
  // May be left out of a recipe line (then it keeps its default). An
  // optional choice or flag at its default is left out when written.
  bool optional = false;
  // The index of a flag parameter that, when on, makes this one unused (the
  // window disables its field; a recipe line gives one or the other).
  int unusedWhenFlag = -1;
  // Whether the value is a 32-bit float in the element: its range is then
  // the finite range of such a float.
  bool single = false;

  std::function<TParameterValue(const TProcessElement&)> get;
  std::function<void(TProcessElement&, const TParameterValue&)> set;
};

// How an operation that succeeds right after one of its own kind is
// recorded: as a new element, or absorbed into the last one, whose `merged`
// parameter the new value is added to or replaces (the other parameters
// must be equal).
enum class TMerge : std::uint8_t { none, add, replace };

// The request of the operation's command for the texts and choices of its
// fields, one a parameter in the description's order, and the data set the
// command will work on.
using TFieldCommand = std::function<TCommandRequest(const std::vector<TParameterValue>&, const TFID_2D&)>;

struct TOperationDescription {
  TProcessMode mode{};
  // The recipe and --op name ("cuthead").
  std::string name;
  // One line for the help: what the operation does.
  std::string summary;
  std::vector<TParameter> parameters;
  // Taken from the element class. A data-file operation's first parameter
  // is its file.
  TOperationFamily family = TOperationFamily::oneDimensional;
  // How a one-dimensional kind's data-set form wraps its FID form (own for
  // the other families), taken from the element class; and whether a run
  // of operations may take the FIDs through it one by one (fidStream.h,
  // everyFID.h): every kind whose data-set form is a loop over every FID,
  // unless its recipe line depends on the set it was recorded on.
  TSetForm setForm = TSetForm::own;
  bool fidByFid = false;
  // O(N^3) work on an N x N table, long before a set is big: the window
  // runs it off the main thread whatever the size of the set.
  bool matrix = false;
  TMerge merge = TMerge::none;
  std::size_t merged = 0;
  std::function<std::unique_ptr<TProcessElement>()> create;
  std::function<std::string(const TProcessElement&)> caption;
  // Null: the fields are read by the table alone (types and limits), into
  // a new element that is applied as it is.
  TFieldCommand command;
  // The name at the head of the kind's messages where its family builds
  // them ("AddFID", "Cut-head"); for the operations with a data file also
  // the verb of their length messages ("add") and whether the file must
  // have the set's number of points.
  std::string messageName;
  std::string verb;
  bool checksPointCount = true;
};

// Every registered operation, in the order of TProcessMode.
const std::vector<TOperationDescription>& operationDescriptions();
const TOperationDescription& operationDescription(TProcessMode mode);
// The description of a recipe name (compared without regard to case);
// null when there is none.
const TOperationDescription* findOperation(std::string_view name);
// The parameter of that name; null when the kind has none.
const TParameter* findParameter(TProcessMode mode, std::string_view name);

// The words of a choice or flag as they are written, the flag's on word
// first: {"gaussian", "lorenzian", "sinc"}, {"hyper", "real"}.
std::vector<std::string> parameterWords(const TParameter& p);
// "\"x\" is neither \"a\" nor \"b\"", "\"x\" is not a, b or c".
std::string notOneOfMessage(std::string_view text, const std::vector<std::string>& words);

// The recipe syntax of the operation: "zerofill:N[,prepend|append]".
std::string recipeSyntax(const TOperationDescription& d);

// Why `text` is not a value of the parameter, or nothing when it is one;
// the value is then in `value`.
std::optional<std::string> readParameter(const TParameter& p, std::string_view text, TParameterValue& value);
// The message for a value outside the parameter's range, or nothing when
// it lies inside (a number is first rounded as the element stores it).
std::optional<std::string> limitRefusal(const TParameter& p, double value, std::string_view text);

// The fields of a fresh form of the operation: each parameter's default,
// with the text its field shows for whole numbers and numbers.
std::vector<TParameterValue> freshFields(const TOperationDescription& d);

// The command of the operation for field values: its own command, or the
// generic one that reads the fields through the table.
TCommandRequest fieldCommand(const TOperationDescription& d, const std::vector<TParameterValue>& fields,
                             const TFID_2D& set);

// The lines of `mirvale process --help` after the usage: one an operation.
std::vector<std::string> operationHelpLines();

}  // namespace mirvale
