/*
 * Takes its text from the KEYTRIG_VERSION macro, which the build must define.
 */
#include "keytrig/model/KeytrigVersion.h"

namespace keytrig::model {

const char* const kKeytrigVersion = KEYTRIG_VERSION;

}  // namespace keytrig::model
