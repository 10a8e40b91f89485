// Shell completion: the `completion` command with its four shell scripts,
// and the hidden request that the scripts run to obtain candidates.
//
// The request prints one candidate per line ("name\tdescription", or the
// name alone for the no-description form), then ":<code>". The code is a
// set of bits that tells the script what to do with the candidates:
//   0  Default     offer the candidates; when there are none, complete file
//                  names as the shell ordinarily would
//   1  Error       the words could not be understood; offer nothing
//   2  NoFileComp  offer the candidates only, never file names
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace velk::cli {

inline constexpr int kDirectiveDefault = 0;
inline constexpr int kDirectiveError = 1;
inline constexpr int kDirectiveNoFileComp = 2;

inline constexpr std::string_view kCompleteRequest = "__complete";
inline constexpr std::string_view kCompleteRequestNoDesc = "__completeNoDesc";

struct Candidate {
  std::string name;
  std::string description;
};

struct Completion {
  std::vector<Candidate> candidates;
  int directive = kDirectiveDefault;
};

// Candidates for the last word of a partial command line (the words after
// the program's name).
Completion Complete(Command& root, const std::vector<std::string>& words);

// What the request prints on standard output.
std::string CompletionOutput(const Completion& completion, bool descriptions);

// "Default", "Error", "NoFileComp" or several of them joined by ", ".
std::string DirectiveNames(int directive);

bool IsCompleteRequest(std::string_view word);

void AttachCompletionCommand(Command& root);
void AttachCompleteRequest(Command& root);

// `text` with every `key` in it replaced by `value`: the program's name in
// the help texts and the scripts.
std::string Fill(std::string text, std::string_view key, std::string_view value);

// The scripts, for a program named `name`; `descriptions` false makes them
// ask for the no-description form.
std::string BashScript(const std::string& name, bool descriptions);
std::string ZshScript(const std::string& name, bool descriptions);
std::string FishScript(const std::string& name, bool descriptions);
std::string PowerShellScript(const std::string& name, bool descriptions);

}  // namespace velk::cli
