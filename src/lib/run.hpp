#pragma once

namespace quelto_app_lib {

// Starts the application and ends the process with the main loop's exit code.
[[noreturn]] void run(int argc, char** argv);

}  // namespace quelto_app_lib
