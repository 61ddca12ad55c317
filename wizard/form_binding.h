// Building a TInstForm from any form description, for the window and for tests of the binding.
#pragma once

#include <memory>
#include <string>

#include "wizard/dos_setup.h"
#include "wizard/form_description.h"

namespace wizard {

// Creates the controls `description` lists and binds them, and its handler names, to
// TInstForm's published fields and handlers. A name that binds to nothing, a field left
// unbound or a control of the wrong kind for its field is an error: returns nullptr with the
// reason in `error`.
std::unique_ptr<TInstForm> CreateFormFrom(const FormDescription& description, std::string& error);

}  // namespace wizard
