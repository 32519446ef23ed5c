// vorbisleak FILE.ogg: the decoder library alone loses 8 bytes when a seekable open fails on a
// second chained stream whose headers end early (its list of serial numbers is never freed).
// Appends to the file's bytes its first page under a new serial number and opens that with
// seek callbacks. The evidence for scripts/lsan-suppressions.txt; built, never run by the tests:
//   build-asan/bin/vorbisleak assets/sounds/click.ogg
// reports "Direct leak of 8 byte(s) in 1 object(s)" from libvorbisfile.so.3.
#include <ogg/ogg.h>
#include <stdio.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

static unsigned char buf[1 << 20];
static long len, pos;
static size_t Read(void* p, size_t s, size_t n, void* d) {
  size_t k = (size_t)(len - pos) < s * n ? (size_t)(len - pos) : s * n;
  memcpy(p, buf + pos, k), pos += (long)k;
  return s ? k / s : 0;
}
static int Seek(void* d, ogg_int64_t o, int w) { pos = (long)(w == SEEK_SET ? o : w == SEEK_CUR ? pos + o : len + o); return 0; }
static long Tell(void* d) { return pos; }

int main(int argc, char** argv) {
  FILE* f = argc > 1 ? fopen(argv[1], "rb") : NULL;
  if (!f) return 2;
  len = (long)fread(buf, 1, sizeof buf / 2, f);
  fclose(f);
  long first = 27 + buf[26];  // the first page: its header, its segment table, its body
  for (int i = 0; i < buf[26]; ++i) first += buf[27 + i];
  ogg_page page = {buf + len, 27 + buf[26], buf + len + 27 + buf[26], first - 27 - buf[26]};
  memcpy(buf + len, buf, (size_t)first);
  buf[len + 14] ^= 0x5a;  // another serial number
  ogg_page_checksum_set(&page);
  len += first;
  OggVorbis_File vf;
  ov_callbacks cb = {Read, Seek, NULL, Tell};
  int rc = ov_open_callbacks(buf, &vf, NULL, 0, cb);
  printf("ov_open_callbacks: %d\n", rc);  // a failure, after which vf needs no ov_clear
  if (rc == 0) ov_clear(&vf);
  return 0;
}
