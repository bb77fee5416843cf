/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Ambrix developers */

/* Grammar of survey target expressions: a pure parser with its own symbol
   prefix, so it cannot clash with a parser of the host application. */

%require "3.8"
%define api.pure full
%define api.prefix {ambrixtarget}
%define api.token.prefix {TOK_}
%define parse.error simple
%expect 0

%parse-param {Ambrix::SurveyTargetGrammar::Scanner *scanner} {Ambrix::SurveyTargetExpressionNode **root}
%lex-param {Ambrix::SurveyTargetGrammar::Scanner *scanner}

%code requires {
#include "surveytargetgrammarsupport_p.h"
}

%code top {
/* The first 200 entries live in the parse call; the stacks double up to
   10000 entries, beyond which the parse fails with "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%code provides {
/* The token source, in surveytargetscanner.cpp. */
int ambrixtargetlex(AMBRIXTARGETSTYPE *value, Ambrix::SurveyTargetGrammar::Scanner *scanner);
}

%code {
#include "logging_p.h"

using Ambrix::SurveyTargetExpressionNode;
namespace Grammar = Ambrix::SurveyTargetGrammar;

static void ambrixtargeterror(Ambrix::SurveyTargetGrammar::Scanner *, SurveyTargetExpressionNode **, const char *message)
{
    qCWarning(Ambrix::lcAmbrix, "PARSER ERROR: %s", message);
}
}

%union {
    Ambrix::SurveyTargetGrammar::Text text;
    Ambrix::SurveyTargetExpressionNode *node;
}

%token LPAREN RPAREN DOT LBRACKET RBRACKET
%token <text> FLOAT INTEGER STRING IDENTIFIER
%token TRUE FALSE
%token AND OR EQUAL NOT_EQUAL GREATER GREATER_OR_EQUAL LESS LESS_OR_EQUAL

%type <node> expression comparison term

%destructor { delete $$; } <node>

%left OR
%left AND

%%

target:
    expression { *root = $1; }
    ;

expression:
    comparison { qCDebug(Ambrix::lcAmbrix, "TERM"); $$ = $1; }
    | LPAREN expression RPAREN { $$ = $2; }
    | expression AND expression {
        $$ = Grammar::combine(SurveyTargetExpressionNode::And, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | expression OR expression {
        $$ = Grammar::combine(SurveyTargetExpressionNode::Or, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    ;

comparison:
    term EQUAL term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::Equal, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | term NOT_EQUAL term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::NotEqual, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | term GREATER term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::Greater, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | term GREATER_OR_EQUAL term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::GreaterOrEqual, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | term LESS term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::Less, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    | term LESS_OR_EQUAL term {
        $$ = Grammar::combine(SurveyTargetExpressionNode::LessOrEqual, $1, $3);
        if (!$$)
            YYNOMEM;
    }
    ;

term:
    IDENTIFIER DOT IDENTIFIER {
        $$ = Grammar::field(scanner, $1, QVariant(), $3);
        if (!$$)
            YYNOMEM;
    }
    | IDENTIFIER LBRACKET INTEGER RBRACKET DOT IDENTIFIER {
        $$ = Grammar::field(scanner, $1, Grammar::listIndex($3), $6);
        if (!$$)
            YYNOMEM;
    }
    | IDENTIFIER LBRACKET STRING RBRACKET DOT IDENTIFIER {
        $$ = Grammar::field(scanner, $1, Grammar::stringValue($3), $6);
        if (!$$)
            YYNOMEM;
    }
    | FLOAT {
        $$ = Grammar::literal(Grammar::realValue($1));
        if (!$$)
            YYNOMEM;
    }
    | INTEGER {
        $$ = Grammar::literal(Grammar::integerValue($1));
        if (!$$)
            YYNOMEM;
    }
    | TRUE {
        $$ = Grammar::literal(true);
        if (!$$)
            YYNOMEM;
    }
    | FALSE {
        $$ = Grammar::literal(false);
        if (!$$)
            YYNOMEM;
    }
    | STRING {
        $$ = Grammar::literal(Grammar::stringValue($1));
        if (!$$)
            YYNOMEM;
    }
    ;

%%
