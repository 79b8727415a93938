#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::domain::shell_startup {

// Every Unicode scalar value that is not an ASCII letter or digit becomes one '-'.
std::string file_safe_id(std::string_view session_id);

// The name part of a session's start-up files: the file-safe id followed by a
// digest of the exact id, so that ids with the same file-safe form ("my-app",
// "my_app") never share files. A long id gives only its first 64 file-safe
// characters, so that any id makes a valid file name.
std::string startup_key(std::string_view session_id);

// The project folder as given, fit to stand between single quotes in a shell:
// each ' becomes '\''.
std::string escape_root(std::string_view root);

// The bash start-up file for a session rooted at `root`.
std::string bash_startup(std::string_view root);

// The zsh start-up file (.zshrc) for a session rooted at `root`.
std::string zshrc(std::string_view root);

// The prompt configuration that sits beside .zshrc.
std::string_view starship_toml();

// File and folder names in the temporary folder.
std::string zsh_folder_name(std::string_view session_id);
std::string bash_file_name(std::string_view session_id);

}  // namespace quelto_app_lib::domain::shell_startup
