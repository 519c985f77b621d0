#pragma once

#include <string>
#include <vector>

// The program's life after the platform's entry point has been entered,
// with the arguments after the program's name. Returns the process exit
// status.
int vellicorMain(const std::vector<std::string>& arguments);
