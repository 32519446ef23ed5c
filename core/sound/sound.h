#pragma once
// Sound assets: one sound file, looked up or loaded by name (with an optional "?group=N"),
// shared by everybody who asks for the same name, memory flag and group, and played any
// number of times at once. Each play is a stream with a TSoundInstance handle; dropping the
// handle does not stop the play, dropping the last owner of the sound stops all of its plays.
// Main thread only.
#include <memory>
#include <set>

#include "core/assets/asset.h"
#include "core/sound/soundstream.h"
#include "core/base/str.h"

class TSoundDataSource;
class TSound;

// What a sound's plays share: the source, the volume group and the instances still playing.
class TSoundData : public TStreamNotify {
 public:
  void OnStreamDone(TSoundStream* stream) override;

  std::set<std::shared_ptr<TSoundInstance>> instances;
  std::shared_ptr<TSoundDataSource> source;
  int group = 0;
  str fileName;
  TSound* owner = nullptr;
};

class TSound : public TAsset {
  TB_ASSET_CLASS(TSound, TAsset)
 public:
  TSound();
  ~TSound() override;

  // The sound of the name: the file name is the text before a '?', the group the number after
  // "group=" in the query (else defaultGroup). inMemory asks for a source read from memory
  // (short sounds decoded, longer ones kept compressed) rather than from the file. Cached
  // under "<file>;<0|1>;<group>". Empty (with a log line) when no sound file is found.
  static std::shared_ptr<TSound> Get(str name, bool inMemory, int defaultGroup);
  // The sound cached under the cache name (empty for anything else there).
  static std::shared_ptr<TSound> Find(str cacheName);
  // A new sound entered in the asset manager under the cache name.
  static std::shared_ptr<TSound> Create(str cacheName);

  // Plays once or looping; the handle of the play, empty without a sound manager or data.
  std::shared_ptr<TSoundInstance> Play(bool loop);
  // Stops the instance's play; false for an empty pointer.
  bool StopInstance(const std::shared_ptr<TSoundInstance>& instance);
  void StopAll();

  TSoundData* GetData() const { return data_.get(); }
  int GetGroup() const { return data_ ? data_->group : 0; }
  size_t GetInstanceCount() const { return data_ ? data_->instances.size() : 0; }

 private:
  std::shared_ptr<TSoundData> data_;
};

// The cache name the asset map enters sounds under: "%s;0;%d" of the name and the group read
// after "group=" in the query (0 without one).
str SoundCacheName(const str& name, const str& query);
