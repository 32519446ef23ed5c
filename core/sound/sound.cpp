/*
 * Looks sounds up by a cache name built from file, memory flag and group, and plays them as
 * streams tracked in a shared TSoundData. Play creates the stream and its handle and puts the
 * handle in the instance set; StopInstance and OnStreamDone take it out again. The set is changed
 * under TSoundLock in Play and StopInstance, and since StopAll calls StopInstance with the lock
 * held, that lock has to be re-entrant.
 */
#include "core/sound/sound.h"

#include <cstdlib>
#include <cstring>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/sound/soundmanager.h"
#include "core/sound/sounddata.h"

namespace {

// The number after "group=" (as atoi reads it), searching from start; false without one.
bool GroupAfter(const char* text, int* group) {
  // The key may stand anywhere in the text, and atoi gives 0 for a missing or non-numeric value,
  // so "?group=" yields group 0 and not the caller's default.
  const char* g = std::strstr(text, "group=");
  if (!g) return false;
  *group = std::atoi(g + 6);
  return true;
}

}  // namespace

void TSoundData::OnStreamDone(TSoundStream* stream) {
  // Holds the sound until the erase is over, since erasing may release the last reference to the
  // instance and whatever it keeps alive.
  std::shared_ptr<TAsset> keep;
  if (owner) keep = owner->GetSharedPtr();
  if (!stream) return;
  if (std::shared_ptr<TSoundInstance> instance = stream->GetInstance()) instances.erase(instance);
}

TSound::TSound() : data_(std::make_shared<TSoundData>()) { data_->owner = this; }

TSound::~TSound() {
  TSoundLock lock;
  // Cleared before stopping, so that a stream finishing now does not ask a sound under destruction
  // for a shared pointer.
  data_->owner = nullptr;
  StopAll();
  data_.reset();
}

std::shared_ptr<TSound> TSound::Get(str name, bool inMemory, int defaultGroup) {
  if (name.IsEmpty()) return nullptr;
  str fileName = name;
  int group = defaultGroup;
  const char* text = name.CStr();
  if (const char* q = std::strchr(text, '?')) {
    GroupAfter(q, &group);
    fileName = str(text, unsigned(q - text));
  }
  // For example "a.ogg?group=1000" in memory becomes "a.ogg;1;1000", the same key as "a.ogg" with
  // default group 1000.
  str cacheName = str::Format("%s;%d;%d", fileName.CStr(), inMemory ? 1 : 0, group);
  if (std::shared_ptr<TSound> sound = Find(cacheName)) return sound;
  std::shared_ptr<TSound> sound = Create(cacheName);
  sound->data_->fileName = fileName;
  sound->data_->group = group;
  std::shared_ptr<TSoundDataSource> source = CreateSoundDataSource(fileName, !inMemory);
  if (!source) {
    LogPrintf("TSound::Get: No valid sound file found: %s", fileName.CStr());
    return nullptr;
  }
  sound->data_->source = source;
  return sound;
}

std::shared_ptr<TSound> TSound::Find(str cacheName) {
  TAssetManager* manager = TAssetManager::Instance();
  if (!manager) return nullptr;
  // Only sounds use such names; the kind test still guards against anything else there.
  return AssetCast<TSound>(manager->Find(cacheName));
}

std::shared_ptr<TSound> TSound::Create(str cacheName) {
  std::shared_ptr<TSound> sound(new TSound());
  if (TAssetManager* manager = TAssetManager::Instance()) manager->Add(cacheName, sound);
  return sound;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop) {
  if (!data_ || !data_->source) {
    LogPrintf("Play of uninitialized sound");
    return nullptr;
  }
  TSoundManager* manager = CurrentSoundManager();
  if (!manager) {
    LogPrintf("No Sound Manager");
    return nullptr;
  }
  TSoundLock lock;
  std::shared_ptr<TSoundDataSource> source = data_->source;
  auto* spooler = new TStreamSpooler(source.get(), source);
  auto* stream = new TSoundStream(manager, spooler, loop, data_->group, data_);
  auto instance = std::make_shared<TSoundInstance>(stream);
  instance->SetSound(std::static_pointer_cast<TSound>(GetSharedPtr()));
  data_->instances.insert(instance);
  stream->Create(source->GetSampleRate(), source->GetChannels(), 16, 2.0f);
  if (loop) {
    stream->Start(false);
  } else if (source->GetDuration() < double(stream->GetBufferSeconds())) {
    stream->Start(true);
  } else {
    stream->Start(false);
  }
  stream->SetInstance(instance);
  return instance;
}

bool TSound::StopInstance(const std::shared_ptr<TSoundInstance>& instance) {
  if (!instance) return false;
  TSoundLock lock;
  // Own reference, because the caller may pass a reference to the set's element, which the erase
  // below destroys.
  std::shared_ptr<TSoundInstance> keep = instance;
  if (data_) data_->instances.erase(keep);
  TSoundStream* stream = keep->GetStream();
  // An instance of another sound is left playing, yet the call still returns true.
  if (stream && data_ && stream->GetSoundData().get() == static_cast<TStreamNotify*>(data_.get())) {
    stream->Stop(false);
  }
  return true;
}

void TSound::StopAll() {
  if (!data_) return;
  TSoundLock lock;
  auto& set = data_->instances;
  for (auto it = set.begin(); it != set.end();) {
    // Taken first, because StopInstance erases the current element and invalidates its iterator.
    auto next = std::next(it);
    std::shared_ptr<TSoundInstance> instance = *it;
    StopInstance(instance);
    it = next;
  }
}

// Gives the same key as Get with inMemory false and default group 0, so both reach one entry.
str SoundCacheName(const str& name, const str& query) {
  int group = 0;
  if (!query.IsEmpty()) GroupAfter(query.CStr(), &group);
  return str::Format("%s;%d;%d", name.CStr(), 0, group);
}
