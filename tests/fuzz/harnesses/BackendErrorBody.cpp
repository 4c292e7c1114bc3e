// REST and Auth answers as the network delivers them: any status, any body. Input: two bytes
// of HTTP status (big-endian, folded into 100..599), then the body.
#include "../support/FuzzSupport.h"
#include "social/ErrorDisplay.h"
#include "social/QueryBuilder.h"

using namespace vorpin;
using namespace vorpin::social;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const int status = 100 + ((input.byte() << 8) | input.byte()) % 500;
    const QByteArray body = input.rest().toByteArray();

    const BackendError error = parseErrorBody(status, body);
    fuzz::require(!error.message.isEmpty(), "every error value has a message");
    fuzz::require(error.status == status, "the error keeps its status");
    fuzz::require(!errorDisplayText(error).isEmpty(), "every error value can be shown");

    const std::uint8_t rows = size ? data[0] % 3 : 0;
    const BackendResponse response = readRestAnswer(status, body, rows == 1, rows == 2);
    const bool success = status >= 200 && status <= 299;
    fuzz::require(response.status == status, "the answer keeps its status");
    fuzz::require(success || response.error.has_value(), "a failure status is never data");
    fuzz::require(!response.error || response.data.isNull(), "an error carries no data");
    // An empty success body (a "return=minimal" answer) is no data, as the reference client reads it.
    if (response.ok() && rows == 1 && !body.trimmed().isEmpty())
        fuzz::require(response.data.isObject(), "single() yields one object");
    if (response.ok() && rows == 2)
        fuzz::require(!response.data.isArray(), "maybeSingle() yields one row or null");
    return 0;
}
