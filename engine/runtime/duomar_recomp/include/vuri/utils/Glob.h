#pragma once
// Whole-text, case-sensitive glob match: ? * [class] [!class] and backslash escapes; * crosses '/'.
bool glob_match(const char* pattern, const char* text);
