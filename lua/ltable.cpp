// Tables: an array part for keys 1..n and a chained scatter hash part (Brent's variation).
#include "lua/ltable.h"

#include <cstring>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lgc.h"
#include "lua/lmem.h"
#include "lua/lstate.h"

// Array parts up to 2^24 elements, hash parts up to 2^24 nodes.
#define MAXBITS 24
#define MAXASIZE (1 << MAXBITS)

#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))
#define hashstr(t, str) hashpow2(t, (str)->tsv.hash)
#define hashboolean(t, p) hashpow2(t, p)
// For other kinds of keys avoid powers of 2 in the modulus.
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))
// With one node the modulus is (1 - 1) | 1 = 1, so there is no division by zero; with 8 nodes it
// is 7, which also brings the higher bits of aligned addresses into play.
#define hashpointer(t, p) hashmod(t, IntPoint(p))

static Node* hashnum(const Table* t, lua_Number n) {
  unsigned int a[sizeof(lua_Number) / sizeof(unsigned int)];
  n += 1;  // normalises -0 to 0
  memcpy(a, &n, sizeof(a));
  for (size_t i = 1; i < sizeof(a) / sizeof(a[0]); i++) a[0] += a[i];
  return hashmod(t, cast(lu_hash, a[0]));
}

// The main position is where every lookup of a key starts, so insertion and search must agree on
// it. Byte and wide strings share one hash rule and are told apart only by the type checks in the
// lookups.
Node* luaH_mainposition(const Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TNUMBER:
      return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING:
      return hashstr(t, tsvalue(key));
    case LUA_TBOOLEAN:
      return hashboolean(t, bvalue(key));
    case LUA_TLIGHTUSERDATA:
      return hashpointer(t, pvalue(key));
    default:
      return hashpointer(t, gcvalue(key));
  }
}

// The array index of key when it is an integer number, else -1.
static int arrayindex(const TObject* key) {
  int k;
  if (ttisnumber(key) && luaO_num2int(nvalue(key), &k)) return k;
  return -1;
}

// Position of key for traversal: -1 for nil; array slots first, then nodes.
static int luaH_index(lua_State* L, Table* t, StkId key) {
  if (ttisnil(key)) return -1;
  int i = arrayindex(key);
  if (0 < i && i <= t->sizearray) return i - 1;
  // A cleared field keeps its key in the node, so this finds the node even when its value is nil.
  // That lets a traversal go on after the current field was set to nil; only a key without any
  // node is an error.
  const TObject* v = luaH_get(t, key);
  if (v == &luaO_nilobject) luaG_runerror(L, "invalid key for `next'");
  i = cast(int, (cast(const lu_byte*, v) - cast(const lu_byte*, gval(gnode(t, 0)))) / sizeof(Node));
  return i + t->sizearray;
}

// Replaces key with the next key and writes its value to the slot above, so key + 1 must be
// usable. With an array part of 4 and key 4, the index is 3, i becomes 4, the array loop is
// skipped and the node loop starts at 0.
int luaH_next(lua_State* L, Table* t, StkId key) {
  int i = luaH_index(L, t, key);
  for (i++; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, cast_num(i + 1));
      setobj2s(key + 1, &t->array[i]);
      return 1;
    }
  }
  for (i -= t->sizearray; i < sizenode(t); i++) {
    if (!ttisnil(gval(gnode(t, i)))) {
      setobj2s(key, gkey(gnode(t, i)));
      setobj2s(key + 1, gval(gnode(t, i)));
      return 1;
    }
  }
  return 0;
}

// Chooses the array size: the largest power of two n such that at least n/2 of 1..n are used.
static void computesizes(int nums[], int ntotal, int* narray, int* nhash) {
  // nums[i] counts the keys above 2^(i-1) up to 2^i. For keys 1, 2, 3 and 9, size 4 holds three
  // keys, at least 2, and is chosen; size 16 would need eight, and the loop stops before it as
  // only four candidates exist. Key 9 is left to the hash part.
  int a = 0, na = 0, n = 0;
  for (int i = 0, twotoi = 1; i <= MAXBITS && twotoi / 2 <= *narray; i++, twotoi *= 2) {
    if (nums[i] > 0) {
      a += nums[i];
      if (a >= twotoi / 2) {
        n = twotoi;
        na = a;
      }
    }
  }
  *narray = n;
  *nhash = ntotal - na;
}

static void numuse(const Table* t, int* narray, int* nhash) {
  int nums[MAXBITS + 1];
  int totaluse = 0;
  for (int i = 0; i <= MAXBITS; i++) nums[i] = 0;
  // array part
  int i = 1, lg = 0, ttlg = 1;
  for (; lg <= MAXBITS; lg++, ttlg *= 2) {
    int lim = ttlg;
    if (lim > t->sizearray) {
      lim = t->sizearray;
      if (i > lim) break;
    }
    for (; i <= lim; i++) {
      if (!ttisnil(&t->array[i - 1])) nums[lg]++;
    }
    totaluse += nums[lg];
  }
  *narray = totaluse;
  // hash part
  for (i = sizenode(t); i--;) {
    Node* nd = &t->node[i];
    if (!ttisnil(gval(nd))) {
      int k = arrayindex(gkey(nd));
      if (0 < k && k <= MAXASIZE) {
        // Key 9 gives log2(8) + 1 = 4, the slice 9 to 16. Key 1 needs luaO_log2(0) to be -1 to
        // land in slice 0.
        nums[luaO_log2(cast(unsigned int, k - 1)) + 1]++;
        (*narray)++;
      }
      totaluse++;
    }
  }
  computesizes(nums, totaluse, narray, nhash);
}

static void setarrayvector(lua_State* L, Table* t, int size) {
  luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
  for (int i = t->sizearray; i < size; i++) setnilvalue(&t->array[i]);
  t->sizearray = size;
}

static void setnodevector(lua_State* L, Table* t, int lsize) {
  if (lsize > MAXBITS) luaG_runerror(L, "table overflow");
  if (lsize == 0) {
    // All empty hash parts share this one node, so it must never be freed; lsizenode == 0 marks
    // that case. Lookups can then always read a first node without a check.
    t->node = G(L)->dummynode;
    lua_assert(ttisnil(gkey(t->node)) && ttisnil(gval(t->node)) && t->node->next == NULL);
  } else {
    int size = twoto(lsize);
    t->node = luaM_newvector(L, size, Node);
    for (int i = 0; i < size; i++) {
      t->node[i].next = NULL;
      setnilvalue(gkey(gnode(t, i)));
      setnilvalue(gval(gnode(t, i)));
    }
  }
  t->lsizenode = cast_byte(lsize);
  t->firstfree = gnode(t, sizenode(t) - 1);
}

static void resize(lua_State* L, Table* t, int nasize, int nhsize) {
  int oldasize = t->sizearray;
  int oldhsize = t->lsizenode;
  Node* nold;
  Node temp[1];
  if (oldhsize) {
    nold = t->node;
  } else {  // the shared dummy node: keep a copy
    // newkey may just have written its key and provisional value into the shared node. The copy
    // saves them for re-insertion, and the node is cleared at once because other tables use it
    // too.
    temp[0] = t->node[0];
    nold = temp;
    setnilvalue(gkey(G(L)->dummynode));
    setnilvalue(gval(G(L)->dummynode));
    G(L)->dummynode->next = NULL;
  }
  if (nasize > oldasize) setarrayvector(L, t, nasize);
  setnodevector(L, t, nhsize);
  if (nasize < oldasize) {  // re-insert the vanishing slice
    // The size must drop before the loop, or luaH_setnum would return the very slots that are
    // about to go. The memory is released only after the values have been copied out.
    t->sizearray = nasize;
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&t->array[i])) setobjt2t(luaH_setnum(L, t, i + 1), &t->array[i]);
    }
    luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
  }
  // Goes through luaH_set, so integer keys that now fit the array part move there by themselves.
  for (int i = twoto(oldhsize) - 1; i >= 0; i--) {
    Node* old = nold + i;
    if (!ttisnil(gval(old))) setobjt2t(luaH_set(L, t, gkey(old)), gval(old));
  }
  if (oldhsize) luaM_freearray(L, nold, twoto(oldhsize), Node);
}

static void rehash(lua_State* L, Table* t) {
  int nasize, nhsize;
  numuse(t, &nasize, &nhsize);
  // The node count ends up above the number of keys: 3 keys get 4 nodes, 4 keys get 8, and none
  // gets the shared node.
  resize(L, t, nasize, luaO_log2(cast(unsigned int, nhsize)) + 1);
}

Table* luaH_new(lua_State* L, int narray, int lnhash) {
  if (narray < 0 || narray > MAXASIZE || lnhash < 0 || lnhash > MAXBITS) luaG_runerror(L, "table overflow");
  Table* t = luaM_new(L, Table);
  luaC_link(L, valtogco(t), LUA_TTABLE);
  const TObject* mt = typemt(L, LUA_TTABLE);
  // Falls back from the metatable of the type to the default one and then to the table itself, so
  // the field is never NULL.
  t->metatable = ttistable(mt) ? hvalue(mt) : (ttistable(defaultmeta(L)) ? hvalue(defaultmeta(L)) : t);
  t->flags = cast_byte(~0);
  t->array = NULL;
  t->sizearray = 0;
  t->lsizenode = 0;
  // The table is already linked for collection, so its fields must be valid before the allocations
  // below, which can raise an error. luaH_free skips the nodes while lsizenode is 0.
  t->node = NULL;
  t->gclist = NULL;
  setarrayvector(L, t, narray);
  setnodevector(L, t, lnhash);
  return t;
}

void luaH_free(lua_State* L, Table* t) {
  if (t->lsizenode) luaM_freearray(L, t->node, sizenode(t), Node);
  luaM_freearray(L, t->array, t->sizearray, TObject);
  luaM_freelem(L, t);
}

// Inserts a key that is not present. When its main position is taken by a node that is not in
// its own main position, that node moves to a free slot; otherwise the new key goes there.
static TObject* newkey(lua_State* L, Table* t, const TObject* key) {
  Node* mp = luaH_mainposition(t, key);
  // A node whose value is nil is reused on the spot; its next link is left alone so that the rest
  // of the chain stays reachable.
  if (!ttisnil(gval(mp))) {
    Node* othern = luaH_mainposition(t, gkey(mp));
    Node* n = t->firstfree;
    if (othern != mp) {
      while (othern->next != mp) othern = othern->next;
      // The predecessor is relinked to the copy in n, which also carries the old next link, so the
      // displaced key stays in its own chain.
      othern->next = n;
      *n = *mp;
      mp->next = NULL;
      setnilvalue(gval(mp));
    } else {
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  setobj2t(gkey(mp), key);
  for (;;) {
    // Runs after the insertion so that firstfree is a free node when the next collision needs one.
    // It tests the key and not the value, so cleared fields are reclaimed only by a rehash.
    if (ttisnil(gkey(t->firstfree))) return gval(mp);
    if (t->firstfree == t->node) break;
    t->firstfree--;
  }
  // No free place left: grow. The new key gets a provisional value so it is counted.
  setbvalue(gval(mp), 0);
  rehash(L, t);
  // The rehash has replaced the nodes, so mp is stale and the key must be looked up again,
  // possibly in the array part.
  TObject* val = cast(TObject*, luaH_get(t, key));
  setnilvalue(val);
  return val;
}

static const TObject* getany(Table* t, const TObject* key) {
  Node* n = luaH_mainposition(t, key);
  do {
    if (luaO_rawequalObj(gkey(n), key)) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getnum(Table* t, int key) {
  // One unsigned comparison covers both bounds: key 0 wraps to the largest value and fails.
  if ((cast(unsigned int, key) - 1u) < cast(unsigned int, t->sizearray)) return &t->array[key - 1];
  lua_Number nk = cast_num(key);
  Node* n = hashnum(t, nk);
  do {
    if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getstr(Table* t, TString* key) {
  Node* n = hashstr(t, key);
  do {
    // Comparing pointers is enough because strings are interned.
    if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_getwstr(Table* t, TString* key) {
  Node* n = hashstr(t, key);
  do {
    if (ttiswstring(gkey(n)) && wsvalue(gkey(n)) == key) return gval(n);
    n = n->next;
  } while (n);
  return &luaO_nilobject;
}

const TObject* luaH_get(Table* t, const TObject* key) {
  switch (ttype(key)) {
    case LUA_TSTRING:
      return luaH_getstr(t, tsvalue(key));
    case LUA_TWSTRING:
      return luaH_getwstr(t, wsvalue(key));
    case LUA_TNUMBER: {
      int k;
      // A number with an integer value has to go this way, since its value may sit in the array
      // part, which getany does not search.
      if (luaO_num2int(nvalue(key), &k)) return luaH_getnum(t, k);
      return getany(t, key);
    }
    case LUA_TNIL:
      return &luaO_nilobject;
    default:
      return getany(t, key);
  }
}

TObject* luaH_set(lua_State* L, Table* t, const TObject* key) {
  const TObject* p = luaH_get(t, key);
  // Clears the cached marks for absent metamethods, as the key may be the name of one. luaH_setnum
  // leaves them alone because its keys are numbers.
  t->flags = 0;
  if (p != &luaO_nilobject) return cast(TObject*, p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  // NaN differs from itself, so an entry stored under it could never be found again.
  if (ttisnumber(key) && nvalue(key) != nvalue(key)) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject* luaH_setnum(lua_State* L, Table* t, int key) {
  const TObject* p = luaH_getnum(t, key);
  if (p != &luaO_nilobject) return cast(TObject*, p);
  TObject k;
  setnvalue(&k, cast_num(key));
  return newkey(L, t, &k);
}

// A numeric field "n" wins. Otherwise the result is the largest positive numeric key with a value:
// an array filled up to 3 and a hash key 10 give 10. The nodes are scanned for "n" by content, as
// there is no lua_State here to create the interned string.
int luaH_maxn(Table* t) {
  static const char nname[] = "n";
  // raw field "n"
  for (int i = 0; i < sizenode(t); i++) {
    Node* nd = gnode(t, i);
    if (ttisstring(gkey(nd)) && !ttisnil(gval(nd))) {
      TString* ks = tsvalue(gkey(nd));
      if (ks->tsv.len == 1 && getstr(ks)[0] == nname[0]) {
        if (ttisnumber(gval(nd))) return luaO_num2intclamp(nvalue(gval(nd)));
        break;
      }
    }
  }
  lua_Number best = 0;
  for (int i = t->sizearray; i > 0; i--) {
    if (!ttisnil(&t->array[i - 1])) {
      best = i;
      break;
    }
  }
  for (int i = 0; i < sizenode(t); i++) {
    Node* nd = gnode(t, i);
    if (ttisnumber(gkey(nd)) && !ttisnil(gval(nd)) && nvalue(gkey(nd)) > best) best = nvalue(gkey(nd));
  }
  return luaO_num2intclamp(best);
}
