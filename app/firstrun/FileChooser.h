#pragma once
// The system's file chooser for the game image: a chooser program started with an argument vector (never a
// shell line) whose standard output is the chosen path. `SOLVANE_FILE_CHOOSER` names the program to use
// (it gets the prompt as its one argument); otherwise "zenity", else "kdialog", whichever PATH holds.

#include <optional>
#include <string>
#include <vector>

namespace WexorNativeGame {

inline constexpr const char* kChooseGameImagePrompt = "Choose your decrypted Velloru Saga 3D ROM";

// The chooser's argument vector, none when no chooser program can be found.
std::optional<std::vector<std::string>> FindFileChooser();

// Runs the chooser and waits for it: the chosen path with trailing line ends removed, or none when the
// chooser could not start, exited non-zero (the user cancelled) or printed nothing.
std::optional<std::string> RunFileChooser(const std::vector<std::string>& argv);

}  // namespace WexorNativeGame
