#pragma once
// The check digit rule of the taxpayer's registration number (RNN).

#include <QString>

namespace orva {

// Twelve digits, not all equal, whose twelfth digit is the check digit of the first eleven:
// the weighted sum modulo 11 with weights 1..10,1 (then 2..10,1,2 and so on while the
// remainder is 10).
bool IsValidTaxpayerNumber(const QString &rnn);

} // namespace orva
