#pragma once
// Building the script text of page calls ("selected_screen('crm');", "manage_pop_items('x');").
//
// Every value that goes into a page call may come from outside (the service's menu
// description, a URL, a page title), so it is written as a JavaScript string literal that can
// never end early: quotes, backslashes and line breaks are escaped, as are U+2028 and U+2029
// (line terminators inside script source) and "</" (so that the text stays inert even if it
// ever lands inside an HTML script element). Bytes that are not valid UTF-8 become U+FFFD.
//
// Use:
//   jsCall("selected_screen", {screenKey})       -> selected_screen('crm');
//   jsCall(function, {id, "retry"})              -> manage_pop_items('tm_goto_inbox','retry');
// The function name is the caller's own constant and is written as given; only the arguments
// are escaped.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zv {

// The text escaped for use between single (or double) quotes in script text.
std::string jsEscape(std::string_view text);

// The text as a complete single-quoted JavaScript string literal: "'" + jsEscape(text) + "'".
std::string jsStringLiteral(std::string_view text);

// "function('a','b');" with every argument written by jsStringLiteral. With no arguments the
// result is "function();".
std::string jsCall(std::string_view function, std::initializer_list<std::string_view> args);

}  // namespace zv
