/*
 * Pins down the results of name hashing, variant values, property sets, the type table, the name
 * registry and the defaults. The literal ids matter most, since they fail as soon as the hash
 * changes in any way that affects them. The registry and type table are process-wide, so tests
 * that count or register names clear the registry before and after, which makes them independent
 * of the order in which tests run.
 */
#include "audio/data/property_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/data/message.h"

namespace Torv {
namespace {

TEST(NameIdTest, HashesAndHexNames) {
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"Name", 0xD785D68Eu},
      {"PlayerType", 0xE306CA59u},
      {"", 0u},
      {"0x10", 16u},
      {"0xzz", 0u},
      {"0x", 0u},
      {"0x1F", 31u},
      {"0xDEADBEEF", 0xDEADBEEFu},
      {"0x12zz", 0x12u},           // stops at the first non-digit
      {"0x123456789", 0xFFFFFFFFu},  // past 32 bits clamps
  };
  // "0xzz" and "0x" give 0 because no digit follows the prefix, whereas "" gives 0 because the
  // hash returns early for length 0.
  for (const auto& c : cases) EXPECT_EQ(NameId(c.name), c.id) << c.name;
  EXPECT_EQ(NameId(cString("Name")), 0xD785D68Eu);
  EXPECT_EQ(NameId(nullptr), 0u);
}

TEST(NameIdTest, RemaindersOfEveryLengthDiffer) {
  // Lengths 1..8 cover every remainder branch; high bytes take the signed path.
  const char* names[] = {"a", "ab", "abc", "abcd", "abcde", "\xE9", "ab\xE9", "abcdefgh"};
  // The set drops equal ids, so any collision among the eight names would make it smaller than the
  // array.
  std::set<uint32_t> ids;
  for (const char* n : names) ids.insert(NameId(n));
  EXPECT_EQ(ids.size(), sizeof names / sizeof names[0]);
  // Only the bytes given count, not a terminating zero.
  EXPECT_EQ(NameId("abc", 3), NameId("abc"));
  // With length 4 the terminating zero is hashed too. That changes the seed from 3 to 4 and sends
  // the bytes through the four-byte round instead of the remainder branch.
  EXPECT_NE(NameId("abc", 4), NameId("abc"));
}

TEST(VariantTest, TypesAndValues) {
  tVariant e;
  EXPECT_EQ(e.GetType(), tVariant::kEmpty);
  EXPECT_EQ(e.GetValue(), 0u);
  EXPECT_EQ(tVariant(true).GetType(), tVariant::kBool);
  EXPECT_EQ(tVariant(int32_t(-5)).GetInt(), -5);
  // A double literal is narrowed to float; 0.25 is exact in both, so nothing is lost.
  tVariant f(0.25);
  EXPECT_EQ(f.GetType(), tVariant::kFloat);
  EXPECT_FLOAT_EQ(f.GetFloat(), 0.25f);
  tVariant s("Master Bus");
  EXPECT_EQ(s.GetType(), tVariant::kString);
  EXPECT_EQ(s.GetString(), "Master Bus");
  EXPECT_EQ(s.GetValue(), NameId("Master Bus"));
  // A float's value field is its bit pattern.
  float quarter = 0.25f;
  uint32_t bits;
  std::memcpy(&bits, &quarter, 4);
  EXPECT_EQ(f.GetValue(), bits);
  // Reassignment drops the text.
  s = int32_t(3);
  EXPECT_EQ(s.GetType(), tVariant::kInt);
  // Empty text shows that assigning an integer released the old string instead of only changing
  // the type code.
  EXPECT_TRUE(s.GetString().empty());
}

TEST(VariantTest, EqualityTable) {
  const tVariant b1(true), b0(false), i7(int32_t(7)), f1(1.0f), s("Loop"),
      sid(int32_t(NameId("Loop"))), raw = tVariant::Raw(7), empty;
  // Declared before p, which only borrows its address.
  cPropertySet set;
  const tVariant p(&set);
  // The members are references, and many are bound to temporaries in the list below. Brace
  // initialisation of an aggregate extends their lives to that of the array; giving Case a
  // constructor would leave them dangling.
  struct Case {
    const tVariant& a;
    const tVariant& b;
    bool equal;
  } cases[] = {
      {b1, tVariant(true), true},
      {b1, b0, false},
      {b1, tVariant(int32_t(1)), false},  // other types never equal a bool
      {i7, tVariant(int32_t(7)), true},
      {i7, raw, false},
      {sid, s, true},   // integer equals a string with that name id
      {s, sid, true},   // and the other way round
      {s, tVariant("Loop"), true},
      {s, tVariant("loop"), false},
      {raw, tVariant::Raw(7), true},
      {raw, i7, false},
      {f1, tVariant(1.0f), true},
      {f1, tVariant(int32_t(0x3F800000)), false},
      {empty, empty, false},  // empty is never equal
      {p, p, false},          // nor are pointers
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << "case " << i++;
}

TEST(VariantTest, CollectionsAreShared) {
  // The use counts are traced from here: one owner now, a makes two, and its copy b makes three.
  // Assigning a bool to b drops it to two, and the end of the scope destroys a, leaving one.
  auto map = std::make_shared<tFloatMap>();
  (*map)[1] = 2.0f;
  {
    tVariant a(map);
    EXPECT_EQ(a.GetType(), tVariant::kCollection);
    tVariant b = a;
    EXPECT_EQ(map.use_count(), 3);
    EXPECT_EQ(b.GetFloatMap().get(), map.get());
    // The type code is right for a collection, but this one holds a float map, so the string set
    // pointer is null.
    EXPECT_EQ(b.GetStringSet(), nullptr);
    b = true;  // releases its share
    EXPECT_EQ(map.use_count(), 2);
    // Collections are unequal even to themselves, although both sides hold the same map.
    EXPECT_EQ(a == a, false);
  }
  EXPECT_EQ(map.use_count(), 1);
}

TEST(PropertySetTest, SetFindAndGetters) {
  cPropertySet set;
  set.Set("Volume", tVariant(0.5f));
  set.Set("Volume", tVariant(0.9f));  // Set does not replace
  EXPECT_FLOAT_EQ(set.GetFloat(NameId("Volume"), 0.0f), 0.5f);
  set[NameId("Volume")] = 0.75f;      // element access does
  EXPECT_FLOAT_EQ(set.GetFloat(NameId("Volume"), 0.0f), 0.75f);
  EXPECT_EQ(set.GetInt(NameId("Missing"), 42), 42);
  EXPECT_TRUE(set.GetBool(NameId("Missing"), true));
  EXPECT_EQ(set.Find(NameId("Missing")).GetType(), tVariant::kEmpty);
  EXPECT_FALSE(set.Has(NameId("Missing")));  // Find does not create
  // GetInt on a float gives the bit pattern.
  EXPECT_EQ(uint32_t(set.GetInt(NameId("Volume"), 0)), set.Find(NameId("Volume")).GetValue());
  set[NameId("Mute")] = true;
  EXPECT_TRUE(set.GetBool(NameId("Mute"), false));
  // Element access creates an empty value.
  tVariant& created = set[NameId("New")];
  EXPECT_EQ(created.GetType(), tVariant::kEmpty);
  EXPECT_TRUE(set.Has(NameId("New")));
}

TEST(PropertyTableTest, RegistersAndTypesTheKnownNames) {
  // Names left by other tests would otherwise raise the registry count checked below.
  cUnhasher::Clear();
  BuildPropertyTable();
  // The typed arrays hold 32 float, 46 int, 25 bool and 88 string names, 191 together; the 32
  // untyped names bring the registry to 223. Exact counts also prove that no name is repeated and
  // no two ids collide. Adding a name means updating these numbers.
  EXPECT_EQ(PropertyTableSize(), 191u);
  EXPECT_EQ(cUnhasher::Size(), 223u);
  EXPECT_EQ(GetPropertyType(NameId("Mute")), tVariant::kFloat);
  EXPECT_EQ(GetPropertyType(NameId("LoadPriority")), tVariant::kInt);
  EXPECT_EQ(GetPropertyType(NameId("ResourceLoopEnabled")), tVariant::kBool);
  EXPECT_EQ(GetPropertyType(NameId("Url")), tVariant::kString);
  EXPECT_FALSE(IsTypedProperty(NameId("SoundList")));
  EXPECT_TRUE(cUnhasher::Contains(NameId("SoundList")));
  EXPECT_EQ(cUnhasher::Lookup(NameId("Submix Bus")), "Submix Bus");
  // Empties the types only. The registry keeps its names until it is cleared separately below.
  ClearPropertyTable();
  EXPECT_EQ(PropertyTableSize(), 0u);
  EXPECT_FALSE(IsTypedProperty(NameId("Mute")));
  cUnhasher::Clear();
  EXPECT_EQ(cUnhasher::Size(), 0u);
}

TEST(PropertyTableTest, MixerProperties) {
  for (const char* n : {"Mute", "Volume", "Pan", "Pitch", "SendLevel0", "SendLevel9"})
    EXPECT_TRUE(IsMixerProperty(NameId(n))) << n;
  // "SendLevel10" lies just past the last accepted level, and "Tempo" and "Attack" are float
  // properties that do not belong to the mixer.
  for (const char* n : {"Tempo", "SendLevel10", "Attack"}) EXPECT_FALSE(IsMixerProperty(NameId(n))) << n;
}

TEST(UnhasherTest, MultiplyDefinedSymbolKeepsTheFirstName) {
  // Catches the message so that it can be counted and compared.
  cMessageCapture capture;
  cUnhasher::Clear();
  EXPECT_EQ(cUnhasher::Register("First", 1234u), 1234u);
  EXPECT_EQ(cUnhasher::Register("First", 1234u), 1234u);  // same name: silent
  EXPECT_EQ(capture.Count(), 0u);
  // The same id with a different name shows the message, yet the call does not replace the stored
  // text.
  cUnhasher::Register("Second", 1234u);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Multiply-defined symbol\n"});
  EXPECT_EQ(cUnhasher::Lookup(1234u), "First");
  EXPECT_EQ(cUnhasher::RegisterName("Name"), 0xD785D68Eu);
  EXPECT_TRUE(cUnhasher::Contains(0xD785D68Eu));
  // Removes the made-up entry for 1234 so that later tests do not meet it.
  cUnhasher::Clear();
}

TEST(DefaultPropertySetTest, FinalValues) {
  cPropertySet d;
  FillDefaultPropertySet(d);
  // Returns a copy of the value, so a reference taken from it, such as the one from GetString,
  // lasts only to the end of the statement.
  auto find = [&d](const char* n) { return d.Find(NameId(n)); };
  EXPECT_EQ(find("Mute").GetType(), tVariant::kBool);  // bool here, float in XML
  EXPECT_EQ(find("Override").GetType(), tVariant::kBool);
  EXPECT_FLOAT_EQ(find("Volume").GetFloat(), 1.0f);
  EXPECT_FLOAT_EQ(find("Pan").GetFloat(), 0.5f);
  EXPECT_FLOAT_EQ(find("SendLevel7").GetFloat(), 1.0f);
  // Compares the stored integer with the hash of the bus name; the default carries no text.
  EXPECT_EQ(find("OutputBusMixerChannel").GetValue(), NameId("Master Bus"));
  EXPECT_EQ(find("IntervalMax").GetInt(), 1000);
  // 0x919BC3 is 9542595, the number written in the defaults.
  EXPECT_EQ(find("Color").GetInt(), 0x919BC3);
  EXPECT_EQ(find("ResourceEndPosition").GetInt(), 5292000);
  EXPECT_EQ(find("ResourceLoopEndPosition").GetInt(), -1);
  EXPECT_FLOAT_EQ(find("Tempo").GetFloat(), 120.0f);
  EXPECT_TRUE(find("MasterModeSyncEnabled").GetBool());
  EXPECT_EQ(find("SourceModeSyncSource").GetString(), "CurrentArrangement");
  EXPECT_EQ(find("MasterModeSyncSlave").GetString(), "None");
  EXPECT_EQ(find("MasterModeSyncDenominator").GetString(), "Measures");
  EXPECT_FALSE(find("RandomRepeats").GetBool());
  EXPECT_EQ(find("RandomRepeats").GetType(), tVariant::kBool);
}

}  // namespace
}  // namespace Torv
