#pragma once

#include <string_view>

namespace keytrig::resources {

// The string table: status-bar prompts, indicator texts, the idle message, the application
// title and the document template string. The example presets' prompts come from their
// own table (ExampleResource).

// The string with this id, or empty when the table has none.
std::string_view ResourceString(int id);

// What the status bar shows while the item with this command id is highlighted: the
// string's first line (the text before "\n"), or empty.
std::string_view CommandPrompt(int commandId);

// The seven fields of the document template string (resource 128), in order.
enum class DocumentField {
    WindowTitle,
    DocumentName,
    FileNewName,
    FilterName,
    FilterExtension,
    RegisteredFileTypeId,
    RegisteredFileTypeName,
};
std::string_view DocumentTemplateField(DocumentField field);

}  // namespace keytrig::resources
