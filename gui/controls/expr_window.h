// The expressions window: rows of a name, an expression and a kind; every
// complete row is defined in the engine with "defvar" and offered in the
// variable menus under its kind.  The rows are kept in the settings.
#ifndef KVX_GUI_EXPR_WINDOW_H
#define KVX_GUI_EXPR_WINDOW_H

#include <string>
#include <vector>

constexpr int EXPR_NAME_MAX = 80;
constexpr int EXPR_TEXT_MAX = 120;
constexpr int EXPR_ROWS_MAX = 200;  // row numbers taken from the settings

struct ExprRow {
    std::string name;
    std::string expr;
    int type = 8;  // 1 Constant, 2 Material, 4 Mesh, 8 Scalar, 16 Vector
    int complete = 0;
};

std::vector<ExprRow> &expr_rows();
// An expression that can be sent as it stands: no line break, and no ';'
// outside double quotes (which would end the defvar statement).
bool expr_text_is_safe(const std::string &expr);
void expr_reset_window();

void exprInit();
void exprReadConfig();
void exprWriteConfig();
void exprLoadConfig();
void exprShow();
void exprApply();
void exprSendDefinitions();

#endif
