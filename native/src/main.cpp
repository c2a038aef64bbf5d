#include <cstdio>

#include "run_application.h"

int main(int, char**) {
  const std::string error = moxel::run_application();
  std::fprintf(stderr, "%s: %s\n", moxel::kFailureMessage, error.c_str());
  return 101;
}
