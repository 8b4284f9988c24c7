/*
 * Turns one text into a CSV field and splits a CSV line back into its texts, taking off the
 * apostrophe the encoder added so that a round trip gives the same text.
 */
#include "data/csv.h"

// The apostrophe is in the set so that a text already starting with one gets a second: 'abc goes
// out as ''abc and comes back as 'abc.
bool StartsLikeAFormula(const std::string& text) {
  return !text.empty() && std::string("=+-@\t\r'").find(text[0]) != std::string::npos;
}

std::string EncodeCsvField(const std::string& text) {
  std::string shown = StartsLikeAFormula(text) ? "'" + text : text;
  if (shown.find_first_of(",;\"\r\n") == std::string::npos &&
      (shown.empty() || (shown.front() != ' ' && shown.back() != ' ')))
    return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool DecodeCsvLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false, wasQuoted = false;
  auto finish = [&] {
    // The apostrophe that kept a text from being run is not part of it.
    if (!field.empty() && field[0] == '\'' && field.size() > 1 && StartsLikeAFormula(field.substr(1)))
      field.erase(0, 1);
    fields.push_back(field);
    field.clear();
    wasQuoted = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      finish();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is stored here; an empty line gives one empty
  // field.
  finish();
  return !quoted;
}
