// The smallest C++ program that reads a file and prints, linked only with
// the C++ runtime: what a command's start costs at least.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string line;
  if (argc > 1) {
    std::ifstream in(argv[1]);
    std::getline(in, line);
  }
  std::cout << "read: " << line.size() << " characters\n";
  return 0;
}
