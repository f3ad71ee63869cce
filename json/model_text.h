// Texts between the program (code page 936) and the document model (UTF-8).
#pragma once

#include "text/text.h"

#include <string>
#include <string_view>

namespace iploc {

// Code page 936 text as UTF-8 (bytes that do not decode become U+FFFD).
std::string ToModelText(std::string_view text);
// UTF-8 from the model as code page 936 text, up to its first zero character, as a text
// ends there; characters that code page 936 lacks become "?", lone surrogates too.
Text FromModelText(std::string_view utf8);

// Appends a character to model text as UTF-8. A lone surrogate (U+D800 to U+DFFF), which a
// \u escape may hold, is written in the same 3-byte form (ED A0 80 for U+D800): no valid
// UTF-8 holds these bytes, so such a unit stays recognisable inside the model.
void AppendModelCharacter(char32_t c, std::string& out);

} // namespace iploc
