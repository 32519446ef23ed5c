// Tansy Brook: the game program's entry.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("Tansy Brook\n");
  return 0;
}
