#pragma once
// The expression language's reference cases, one table that both the parser test and the
// orva-cli eval test run: a script, what it prints (NAME=VALUE per variable in order of first
// assignment, then "=" + the last expression value) or the error it fails with.

namespace orva::test {

// Adds the columns "script", "output" and "error" and one row per case.
void addLanguageEdgeCases();

} // namespace orva::test
