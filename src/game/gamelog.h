#pragma once
// The game's own log: records (level, module, message, source file and line) go to one
// manager, which numbers and time-stamps them, filters them by their module's minimum level
// and hands them to the module's writer: one that drops them, a debug writer, or the CSV
// writer of "debug_log.csv" (in the per-user folder). Main thread only.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/base/str.h"

// Log levels.
enum GLogLevel : int {
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogAlert = 3,
  kLogError = 4,
  kLogCritical = 5,
};

struct GLogRecord {
  GLogRecord(uint32_t id, uint32_t time, int level, const str& module, const str& message,
             const str& sourceFile, int line)
      : id(id), time(time), level(level), module(module), message(message),
        sourceFile(sourceFile), line(line) {}
  uint32_t id;
  uint32_t time;  // ms since the manager was made
  int level;
  str module;
  str message;
  str sourceFile;
  int line;
};

class GBaseLogWriter {
 public:
  virtual ~GBaseLogWriter() = default;
  virtual void SetName(const str& name) { mName = name; }
  virtual bool Write(const GLogRecord& record) = 0;
  const str& GetName() const { return mName; }

 protected:
  str mName;
};

// Drops every record.
class GNullLogWriter : public GBaseLogWriter {
 public:
  bool Write(const GLogRecord&) override { return true; }
};

// Takes every record without output.
class GDebugLogWriter : public GBaseLogWriter {
 public:
  bool Write(const GLogRecord&) override { return true; }
};

// One row a record, "%u;%u;%s;%s;%s;%s;%d;", flushed at once. The first row of a run
// truncates the file and writes the header. The name is taken inside the per-user folder.
class GCsvLogWriter : public GBaseLogWriter {
 public:
  ~GCsvLogWriter() override;
  bool Write(const GLogRecord& record) override;

 private:
  std::FILE* mFile = nullptr;
};

class GLogManager {
 public:
  static GLogManager& Instance();
  ~GLogManager();
  GLogManager(const GLogManager&) = delete;
  GLogManager& operator=(const GLogManager&) = delete;

  // Filters, numbers, time-stamps and dispatches one record; false only when the writer
  // failed.
  bool Write(GLogRecord record);
  // Sets the module's writer (0 drop, 1 debug, 2 CSV); a new module gets the default minimum
  // level. An index outside 0..2 sends the module's records to the default writer.
  void SetWriter(const str& module, int writerIndex);
  // The level's name, or empty outside 0..5.
  str GetLevelName(int level) const;

  // The script functions "LuaLogWrite"(level, module, message) and
  // "LuaLogSetWriter"(module, writerIndex).
  bool LuaLogWrite(int level, str module, str message);
  void LuaLogSetWriter(str module, int writerIndex);

  // Back to the state of a new run: modules and counters dropped, the CSV file closed (the
  // next row starts it anew), the script functions bound into the current main script.
  void Reset();

 private:
  GLogManager();
  void Start();
  struct Module {
    str name;
    int writer;
    int minLevel;
  };
  static uint32_t Now();

  int mDefaultWriter = 2;
  int mDefaultMinLevel = 0;
  uint32_t mStartTime = 0;
  uint32_t mCounter = 0;
  std::vector<Module> mModules;
  std::vector<std::unique_ptr<GBaseLogWriter>> mWriters;
  std::vector<str> mLevelNames;
};

// One record through the manager, with this source file and line.
#define GLOG(level, module, message) \
  GLogManager::Instance().Write(GLogRecord(0, 0, (level), (module), (message), __FILE__, __LINE__))
