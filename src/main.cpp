/*
 * Entry point: passes the arguments to run, which never returns.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) { quelto_app_lib::run(argc, argv); }
