#pragma once
// Chat texts on their way out.
#include <string>

namespace chat {

// Fills the global smiley trie with every code and alias, once per run.
void EnsureSmileyCodes();
// Whether the text is exactly one smiley code or alias.
bool IsSmileyCode(const std::string& text);
// The text of a message to send: every '<' removed, '>' removed except
// inside smiley codes (words are cut into pieces as the smiley windows cut
// them, so ">:o", "]:->" and "@}-->--" survive), blanks trimmed at both
// ends.
std::string CleanMessage(const std::string& text);

}  // namespace chat
