// Everyday changes to one slot of QVL.DAT, made on the file's bytes so that
// nothing else of the record changes: a pledge, a payment, a field set.
#pragma once

#include <string>

// Adds `amount` to the pledged (`paid` false) or paid amount of `slot`, which
// must be in the file. An error text, or empty; on an error `doors` is as it was.
std::string AddAmount(std::string& doors, int slot, bool paid, const std::string& amount);

// Sets `key` (name, status, cost, pledged or paid) of `slot` to `value`; a
// slot past the end extends the file with blank records up to it.
std::string SetField(std::string& doors, int slot, const std::string& key, const std::string& value);

// The slot's row as the bulletin will show it (its status derived as quovalen
// derives it), in UTF-8, or a line that says why the bulletin leaves it out.
std::string ShownRow(const std::string& doors, int slot);
