/*
 * Keeps the game's log. A record enters through GLogManager::Write or the script function, is
 * checked against its module's minimum level, gets its number and time, and goes to one of three
 * writers. The writers' places in the list are the indexes that scripts and SetWriter use, so
 * their order in Start is part of the interface. The CSV writer opens its file only when the first
 * row arrives.
 */
#include "src/game/gamelog.h"

#include <string>

#include "core/app/platform.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/script/luabind.h"
#include "core/script/script.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

namespace {

const char* const kCsvHeader = "Id;TimeTillStart (ms);MessageLevel;ModuleId;Message;SourceFilename;LineNumber;\n";

// The CSV file in the per-user folder; the bare name when there is none.
std::string CsvPath(const str& name) {
  str resolved = ResolvePath(str("user:") + name, false);
  return resolved.Length() > 0 ? resolved.ToStdString() : name.ToStdString();
}

}  // namespace

GCsvLogWriter::~GCsvLogWriter() {
  if (mFile) std::fclose(mFile);
}

bool GCsvLogWriter::Write(const GLogRecord& r) {
  if (!mFile) {
    std::string path = CsvPath(mName);
    // Opening with "w" empties the file and takes the header; the second open with "a+" makes
    // every row go to the end. If either open fails, mFile stays null and the next record tries
    // again.
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(kCsvHeader, f);
      std::fclose(f);
      mFile = std::fopen(path.c_str(), "a+");
    }
    if (!mFile) return false;
  }
  // One row per record: the texts' control bytes are escaped as in the debug log.
  std::fprintf(mFile, "%u;%u;%s;%s;%s;%s;%d;\n", r.id, r.time,
               GLogManager::Instance().GetLevelName(r.level).CStr(), LogEscapeControls(r.module.ToStdString()).c_str(),
               LogEscapeControls(r.message.ToStdString()).c_str(),
               LogEscapeControls(r.sourceFile.ToStdString()).c_str(), r.line);
  // Flushed per row, so the rows already written survive a crash.
  std::fflush(mFile);
  return true;
}

GLogManager& GLogManager::Instance() {
  static GLogManager manager;
  return manager;
}

uint32_t GLogManager::Now() {
  TPlatform* p = TPlatform::GetInstance();
  // Before a platform exists there is no clock, and the time is 0.
  return p ? p->GetTime() : 0;
}

GLogManager::GLogManager() { Start(); }

void GLogManager::Reset() {
  // Destroying the writers closes the CSV file. Start appends to the lists, so they must be empty
  // before it runs.
  mWriters.clear();
  mModules.clear();
  mLevelNames.clear();
  mDefaultWriter = 2;
  mDefaultMinLevel = 0;
  mCounter = 0;
  Start();
}

void GLogManager::Start() {
  mStartTime = Now();
  mWriters.emplace_back(new GNullLogWriter());
  mWriters.emplace_back(new GDebugLogWriter());
  mWriters.emplace_back(new GCsvLogWriter());
  mWriters.back()->SetName("debug_log.csv");
  for (const char* name : {"Debug", "Info", "Warning", "Alert", "Error", "Critical"}) {
    mLevelNames.emplace_back(name);
  }
  // The window manager is asked for only when a platform exists. Without a main script the
  // functions stay unbound until a Reset finds one.
  TWindowManager* wm = TPlatform::GetInstance() ? TWindowManager::GetInstance() : nullptr;
  if (TWindowScript* script = wm ? wm->GetScript() : nullptr) {
    LuaBindMember(script->GetState(), "LuaLogWrite", this, &GLogManager::LuaLogWrite);
    LuaBindMember(script->GetState(), "LuaLogSetWriter", this, &GLogManager::LuaLogSetWriter);
  }
}

GLogManager::~GLogManager() {
  mWriters.clear();
  mModules.clear();
}

bool GLogManager::Write(GLogRecord record) {
  int minLevel = mDefaultMinLevel;
  for (const Module& m : mModules) {
    if (m.name == record.module) {
      minLevel = m.minLevel;
      break;
    }
  }
  // A filtered record counts as handled and uses up no number.
  if (record.level < minLevel) return true;
  GBaseLogWriter* writer = mWriters[static_cast<size_t>(mDefaultWriter)].get();
  for (const Module& m : mModules) {
    // Only 0 to 2 index the writer list; for another value the default writer chosen above stays.
    if (m.name == record.module && m.writer >= 0 && m.writer <= 2) {
      writer = mWriters[static_cast<size_t>(m.writer)].get();
      break;
    }
  }
  // Numbered before the writer is known to keep it, so dropped records leave gaps in the CSV ids.
  record.id = ++mCounter;
  record.time = TPlatform::GetInstance() ? Now() - mStartTime : 0;
  return writer->Write(record);
}

void GLogManager::SetWriter(const str& module, int writerIndex) {
  for (Module& m : mModules) {
    if (m.name == module) {
      m.writer = writerIndex;
      return;
    }
  }
  mModules.push_back({module, writerIndex, mDefaultMinLevel});
}

str GLogManager::GetLevelName(int level) const {
  if (level < 0 || level >= static_cast<int>(mLevelNames.size())) return str();
  return mLevelNames[static_cast<size_t>(level)];
}

bool GLogManager::LuaLogWrite(int level, str module, str message) {
  return Write(GLogRecord(0, 0, level, module, message, str(), 0));
}

void GLogManager::LuaLogSetWriter(str module, int writerIndex) { SetWriter(module, writerIndex); }
