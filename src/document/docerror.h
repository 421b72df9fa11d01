#pragma once
// The error of the document model: a broken page description, a value that does not fit its
// element, a formula cycle. The code tells callers which; the message is shown to the user.

#include "foundation/orvaerror.h"

namespace orva {

enum class DocErrorCode {
    ReferenceBook = 0, // a lookup element's reference book is missing or does not load
    UnknownFormType = 10001,
    UnknownElementType = 10002,
    TextFileUnreadable = 10003,
    CircularRecalculation = 10004,
    BadElementLength = 10005,
    MissingCheckNode = 10006,
    BrokenFormula = 10007, // a formula names an element the document does not have
    ValueTypeMismatch = 99005,
};

class TDocError : public OrvaError
{
public:
    TDocError(DocErrorCode code, const QString &message)
        : OrvaError(message, int(code))
    {
    }
    DocErrorCode docCode() const { return DocErrorCode(code()); }
};

} // namespace orva
