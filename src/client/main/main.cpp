/*
 * Hands the command line to run_main and returns its result as the exit status.
 */
#include "client/app/run.hpp"

int main(int argc, char** argv) { return tovek::client::run_main(argc, argv); }
