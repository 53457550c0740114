#pragma once
// Loading of the parameter file named by ParFileName into the
// configuration; its "$DIAGS" marker switches the log on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/par_reader.h"
#include "diag/regular_file.h"

namespace qz {

struct DriverConfig;
class Log;
class WindowModel;

// What a load leaves for the people who write parameter files (the
// checker): where the reader stopped and what it accepted with doubts.
struct ParLoadReport {
  bool DryRun = false;          // set by the caller: "$DIAGS" does not switch
                                // logging on, it is only noted
  ParObserver* Observer = nullptr;  // set by the caller; told where things are
  bool DiagsSeen = false;
  int Line = 0;                 // line of the last token the reader took
  std::vector<ParNote> Notes;   // values ignored or dropped by the load
  std::string StationsEnd;      // message of a station group that ended the
                                // stations early in a successful load
  int StationsEndLine = 0;
  std::string Unreadable;       // why the file could not be read at all
                                // (Windows-1250); empty when it was read
};

// The longest parameter file name: the host's record holds 255 characters.
// A longer name is refused, never cut to another file's name.
inline constexpr std::size_t kMaxParFileName = 255;

// No parameter file comes near this: 100 stations with every table full
// and each of the 65535 host channels on a line of its own, with a comment,
// stay below 8 MiB. Anything larger is no parameter file, and reading it
// would hold the instance for seconds.
inline constexpr std::uint64_t kMaxParFileBytes = 16u * 1024u * 1024u;

struct ParFileBytes {
  bool NameTooLong = false;
  FileContent File;  // nothing read when the name is too long
  bool Ok() const { return !NameTooLong && File.Ok(); }
};

// The bytes of the parameter file named name (as the host writes it), when
// the name fits and names a regular file of at most kMaxParFileBytes.
ParFileBytes ReadParFileBytes(std::string_view name);

// Why the file was not read, for the event list and the log; empty when it
// was.
std::string ParFileRefusalText(const ParFileBytes& read);

// Reads [COM], [GLOBAL] and the [STATION] groups. On failure returns false
// with the first error in ParseErrorText. Progress goes to the event list.
// A file that cannot be read fails with the open-error message, and the
// event list and the log say why.
bool LoadParameterFile(DriverConfig& config, Log& log, WindowModel* window);
bool LoadParameterFile(DriverConfig& config, Log& log, WindowModel* window, ParLoadReport* report);

// The same from bytes in memory, as if they were the file named by
// ParFileName.
bool LoadParameterText(DriverConfig& config, Log& log, WindowModel* window, std::string_view text,
                       ParLoadReport* report = nullptr);

}  // namespace qz
