/*
 * Turns the parameter file into a DriverConfig. It first reads the file's bytes, refusing a name
 * that is too long, a path that is not a regular file, a file that is too large and a failed read;
 * it then runs one ParReader over [COM], [GLOBAL] and the station groups, in that order. Each
 * group search goes on from where the previous group ended, so [GLOBAL] must come after [COM] in
 * the text. The outcome goes to ParseErrorText, the event list, the log and, when the caller
 * passes one, a ParLoadReport. LoadParameterText takes the same path from text in memory.
 */
#include "config/par_file.h"

#include <cstdio>
#include <string>

#include "config/driver_config.h"
#include "config/par_global.h"
#include "config/par_reader.h"
#include "config/par_stations.h"
#include "diag/log.h"
#include "diag/paths.h"
#include "diag/system_error.h"
#include "diag/texts.h"
#include "diag/window_model.h"

namespace qz {

namespace {

// A missing or bad [COM] or [GLOBAL] group stops the load at once. The result of LoadStations is
// not checked: the load fails only when the reader's group-error flag is still set after it.
bool LoadGroups(ParReader& r, WindowModel* window) {
  DriverConfig& s = r.Config();
  r.Log().Line(text::kLogLoad, text::kLogLoadCom);
  if (!r.SetGroupPos(text::kGroupCom) || !ReadComGroup(r)) return false;
  AddEvent(window, PortSummary(s.PortNumber, s.Baud, s.DataBits, s.Parity, s.StopBits));

  r.Log().Line(text::kLogLoad, text::kLogLoadGlobal);
  if (!r.SetGroupPos(text::kGroupGlobal) || !ReadGlobalGroup(r)) return false;
  AddEvent(window, text::kEvtGlobalOk);

  LoadStations(r, window);
  r.Log().Line(text::kLogLoadParameterFile, text::kLogLoadStationsEnd);
  if (r.GroupError()) return false;
  r.Log().Line(text::kLogLoadParameterFile, text::kLogLoadTrue);
  return true;
}

// Clears what an earlier load left; the caller's DryRun stays.
void ResetReport(ParLoadReport& report) {
  // DryRun and Observer are inputs from the caller, so they outlive the reset; everything else
  // goes back to its default.
  const bool dryRun = report.DryRun;
  ParObserver* observer = report.Observer;
  report = ParLoadReport();
  report.DryRun = dryRun;
  report.Observer = observer;
}

void FillReport(ParReader& r, bool loaded, ParLoadReport* report) {
  if (!report) return;
  ResetReport(*report);
  report->Line = r.TokenLine();
  report->DiagsSeen = r.DiagsSeen();
  // The reader's notes are moved out, so the reader holds none afterwards.
  report->Notes = std::move(r.Notes());
  // A successful load that ended its stations at a failing group keeps that
  // group's message; the normal end is the missing next group.
  const std::string normalEnd = std::string(text::kErrGroupMissing) + std::string(text::kGroupStation);
  // The station groups normally end with the "group missing" message for the next STATION group.
  // Any other message in a successful load is copied out as the reason the stations ended early.
  if (loaded && r.Config().ParseErrorText.view() != normalEnd) {
    report->StationsEnd = r.Config().ParseErrorText.str();
    report->StationsEndLine = r.TokenLine();
  }
}

void SetOpenError(DriverConfig& config) {
  config.ParseErrorText = std::string(text::kParFileOpenError) + config.ParFileName;
}

// The format may use one or two %s; b defaults to empty for formats with one. Output longer than
// 511 characters is cut.
std::string Format(std::string_view format, const std::string& a, const std::string& b = {}) {
  char buf[512];
  std::snprintf(buf, sizeof buf, std::string(format).c_str(), a.c_str(), b.c_str());
  return buf;
}

// The host gets the open-error message; the event list and the log say why.
std::string ReportUnreadable(DriverConfig& config, Log& log, WindowModel* window, const ParFileBytes& read) {
  // The host sees only the generic open-error message plus the file name, while the event list and
  // the log get the specific refusal text.
  SetOpenError(config);
  std::string reason = ParFileRefusalText(read);
  AddEvent(window, reason);
  log.Line(text::kLogLoadParameterFile, reason);
  return reason;
}

bool LoadFrom(DriverConfig& config, Log& log, WindowModel* window, ParSource& source, ParLoadReport* report) {
  ParReader reader(config, log, source);
  // In a dry run, $DIAGS is only recorded in DiagsSeen and does not switch the log on.
  reader.SetDiagsEnablesLogging(!(report && report->DryRun));
  if (report) reader.SetObserver(report->Observer);
  const bool loaded = LoadGroups(reader, window);
  FillReport(reader, loaded, report);
  return loaded;
}

}  // namespace

ParFileBytes ReadParFileBytes(std::string_view name) {
  ParFileBytes read;
  // A name longer than 255 characters is refused before any file access, so the file is never
  // opened under a shortened name.
  if (name.size() > kMaxParFileName) {
    read.NameTooLong = true;
    return read;
  }
  read.File = ReadRegularFile(HostPath(name), kMaxParFileBytes);
  return read;
}

std::string ParFileRefusalText(const ParFileBytes& read) {
  if (read.NameTooLong) return Format(text::kEvtParFileNameTooLong, std::to_string(kMaxParFileName));
  const FileContent& f = read.File;
  switch (f.Refusal) {
    case FileRefusal::None: return {};
    case FileRefusal::CannotOpen: return Format(text::kEvtParFileCannotOpen, SystemErrorText(f.SystemError));
    case FileRefusal::NotRegular: return std::string(text::kEvtParFileNotRegular);
    case FileRefusal::TooLarge:
      return Format(text::kEvtParFileTooLarge, std::to_string(f.Size), std::to_string(kMaxParFileBytes));
    case FileRefusal::ReadFailed: return Format(text::kEvtParFileCannotRead, SystemErrorText(f.SystemError));
  }
  // Reached only for a Refusal value that no case above covers; it yields an empty text.
  return {};
}

bool LoadParameterFile(DriverConfig& config, Log& log, WindowModel* window) {
  return LoadParameterFile(config, log, window, nullptr);
}

bool LoadParameterFile(DriverConfig& config, Log& log, WindowModel* window, ParLoadReport* report) {
  log.Line(text::kLogLoadParameterFile, config.ParFileName);
  const ParFileBytes read = ReadParFileBytes(config.ParFileName);
  if (!read.Ok()) {
    std::string reason = ReportUnreadable(config, log, window, read);
    // An unreadable file leaves Line, Notes and the other fields of the report at their defaults,
    // with only Unreadable set.
    if (report) {
      ResetReport(*report);
      report->Unreadable = std::move(reason);
    }
    return false;
  }
  ParSource source(read.File.Bytes);
  return LoadFrom(config, log, window, source, report);
}

bool LoadParameterText(DriverConfig& config, Log& log, WindowModel* window, std::string_view text,
                       ParLoadReport* report) {
  // The configured file name is logged even though the bytes come from memory.
  log.Line(text::kLogLoadParameterFile, config.ParFileName);
  ParSource source(text);
  return LoadFrom(config, log, window, source, report);
}

}  // namespace qz
