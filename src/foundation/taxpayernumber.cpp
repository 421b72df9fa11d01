/*
 * Checks a twelve-digit registration number against its last digit, and rejects any other
 * character or a number made of one repeated digit.
 */
#include "foundation/taxpayernumber.h"

#include <algorithm>

namespace orva {

bool IsValidTaxpayerNumber(const QString &rnn)
{
    constexpr int kLength = 12;
    if (rnn.size() != kLength)
        return false;
    int digits[kLength];
    for (int i = 0; i < kLength; ++i) {
        const char16_t c = rnn.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        digits[i] = c - u'0';
    }
    if (std::all_of(digits, digits + kLength, [&](int d) { return d == digits[0]; }))
        return false;
    // Pass 0 weighs the eleven digits 1..10,1 and pass 1 weighs them 2..10,1,2. A remainder of 10
    // cannot equal a digit, so it moves to the next pass, and eleven such passes give false.
    for (int pass = 0; pass < 11; ++pass) {
        int sum = 0;
        for (int i = 0; i < 11; ++i)
            sum += digits[i] * ((pass + i) % 10 + 1);
        const int remainder = sum % 11;
        if (remainder < 10)
            return remainder == digits[11];
    }
    return false;
}

} // namespace orva
