/*
 * Sets up the heap, then passes the arguments after the program name to mirvaleMain.
 */
#include <iostream>
#include <string>
#include <vector>

#include "commandTable.h"
#include "common/hugePageHeap.h"

int main(int argc, char** argv) {
  mirvale::useHugePageHeap();
  return mirvale::mirvaleMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
