// The command line of both programs, read with getopt_long as Linux tools
// read theirs: options may stand before, between or after the names, "--"
// ends them, "--codepage 437" is "--codepage=437", and a long option may be
// shortened while it stays unambiguous. Every program takes --help and
// --version besides the options of its own.
#ifndef PVX_COMMON_COMMAND_LINE_H_
#define PVX_COMMON_COMMAND_LINE_H_

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/input_output.h"

namespace pvx {

// The name that stands for standard input: pvxin's labels, pvxout's contact
// records. As a file to write it is refused, since standard output shows the
// run; "./-" names a file called "-".
inline constexpr std::string_view kStandardInputName = "-";

// One option of a program's own.
// --quiet's line in both programs' help.
inline constexpr std::string_view kQuietHelp =
    "show neither the banner nor the progress; what a refusal or failure tells is still shown";

struct Option {
  std::string name;      // the long form, without "--"
  char letter = 0;       // the short form, or 0 when there is none
  std::string argument;  // the argument's name in the help ("N"), empty when it takes none
  std::string help;      // what it does, for --help, wrapped there to fit 80 columns
  // Takes the option, with its argument ("" when it takes none), into the
  // program's options; returns why the argument is refused, or "" when it is taken.
  std::function<std::string(const std::string& argument)> take;
  // Whether the argument may be left out ("--report", "--report=json"); it
  // is then given only after "=", as getopt_long takes such arguments.
  bool argument_optional = false;
};

// What --help says of a program, and the name its messages begin with.
struct ProgramText {
  std::string_view name;      // "pvxin"
  std::string_view usage;     // the usage line after the name: "[OPTION]... LABELS CONTACTS"
  std::string_view about;     // what the program does, after the usage line
  std::string_view epilogue;  // after the list of options, before the exit statuses
  // Listed after the epilogue under "Exit status:", each meaning wrapped beside its number.
  std::span<const ExitStatus> exit_statuses = {};
  // What --version tells after the name and version: lines ending in "\n", or nothing.
  std::string_view version_details = {};
};

struct CommandLine {
  // Set when the program has nothing more to do: 0 after --help or
  // --version, kExitUsage after a refusal.
  std::optional<int> exit_status;
  std::vector<std::string> names;  // the arguments that are no options, in their order
};

// Reads `args`, the words after the program's name. --help and --version
// write their text to `out` and end the reading; --version writes "NAME
// VERSION" and its line end, then the program's version_details. An unknown option, a missing
// or unwanted argument and an argument that an option's `take` refuses are
// refused on `errors` before anything else is done: getopt_long's own line or
// "PROGRAM: --OPTION=ARGUMENT: REASON", then "Try 'PROGRAM --help' for more
// information.". getopt_long writes its line to stderr itself.
CommandLine ReadCommandLine(const std::vector<std::string>& args, const ProgramText& program,
                            const std::vector<Option>& options, OutputFile& out,
                            OutputFile& errors);

// Refuses a command line for a reason of the program's own: "PROGRAM: NAME:
// REASON" and the pointer to --help on `errors`.
void RefuseCommandLine(OutputFile& errors, std::string_view program, std::string_view name,
                       std::string_view reason);

// Refuses kStandardInputName as `name`, the name of the file that the
// program writes as `what` ("the table"): standard output shows the run.
// Returns whether it refused.
bool RefuseDashAsOutput(OutputFile& errors, std::string_view program, std::string_view name,
                        std::string_view what);

}  // namespace pvx

#endif  // PVX_COMMON_COMMAND_LINE_H_
