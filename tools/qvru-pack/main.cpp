// qvru-pack LAUNCHER PAYLOAD OUT [--promo CODE]: a packed installer
// launcher (the launcher, the payload, its size and the promotion code).
#include <cstdio>
#include <string>
#include <vector>

#include "installer/launcher.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string promo;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--promo" && i + 1 < argc)
      promo = argv[++i];
    else
      files.push_back(arg);
  }
  if (files.size() != 3) {
    std::fprintf(stderr, "usage: qvru-pack LAUNCHER PAYLOAD OUT [--promo CODE]\n");
    return 2;
  }
  std::string error;
  if (!installer::Pack(files[0], files[1], files[2], promo, &error)) {
    std::fprintf(stderr, "qvru-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
