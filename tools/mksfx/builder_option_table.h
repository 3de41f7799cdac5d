// The builder's option table: every option, its help text and what the project file and the
// completion make of it; with the help's texts around the options and the examples.
#ifndef ZAVVO_TOOLS_MKSFX_BUILDER_OPTION_TABLE_H
#define ZAVVO_TOOLS_MKSFX_BUILDER_OPTION_TABLE_H

#include "tools/common/option_table.h"

// getopt_long's codes of the options without a letter.
enum BuilderOptionCode : int {
    kCodeTitle = 256,
    kCodeDestination,
    kCodeRun,
    kCodeMessage,
    kCodeMessageStyle,
    kCodeComment,
    kCodeAskBeforeRun,
    kCodeSelectMembers,
    kCodeShowOverwriteChoice,
    kCodeOverwrite,
    kCodeExtractAtOnce,
    kCodeNoSuccessMessage,
    kCodeMessageInDialog,
    kCodeHideArchiverButton,
    kCodeShowComment,
    kCodeExclude,
    kCodeExcludeVcs,
    kCodeFollowOutsideLinks,
    kCodeDryRun,
    kCodePassword,
    kCodePasswordFile,
    kCodeLevel,
    kCodeIcon,
    kCodeVersionInfo,
    kCodeNumericVersion,
    kCodeAdmin,
    kCodeProject,
    kCodePrintProject,
    kCodeForce,
    kCodeStub,
    kCodeVersion,
    kCodeBashCompletion,
    kCodeManExamples,
};

extern const char kUsageHead[];  // --help before the options
extern const char kUsageTail[];  // --help after them, up to the examples
extern const char kExamples[];   // the examples, for --help and the man page

OptionTable BuilderOptionTable();

#endif
