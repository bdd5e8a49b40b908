# Compiles each case of RecordsByFieldName.cpp on its own with the project's compiler and the
# flags of the targets that build records: the control must compile; every other case must
# fail, and for its own reason, read from the compiler's message.
#   cmake -DCOMPILER=<c++> -DFLAGS="<flags>" -DSOURCE=<file> -P RecordsByFieldName.cmake

# Each case and a pattern its diagnostic must match.
set(cases
  "swappedNames|could not convert '[^']*' from '[^']*' to 'qst::NotByPosition<qst::RenameItemCall>'"
  "swappedModes|could not convert '[^']*' from '[^']*' to 'qst::NotByPosition<qst::VersionsDifferenceCall>'"
  "emptyLeadingValue|'constexpr qst::NotByPosition<Record>::NotByPosition\\(\\) \\[with Record = qst::RenameItemCall\\]' is private within this context"
  "swappedDialogFlags|could not convert 'false' from 'bool' to 'qst::NotByPosition<qst::RenameDialog>'"
  "missingName|missing initializer for member 'qst::RenameItemCall::oldName' \\[-Werror=missing-field-initializers\\]"
  "missingFlag|missing initializer for member 'qst::DeleteItemsCall::removeLocal' \\[-Werror=missing-field-initializers\\]"
  "numberForEndOfLine|cannot convert 'int' to 'qst::EndOfLine'"
  "numberForAnswer|cannot convert 'int' to 'qst::Answer'"
  "swappedOptionFlags|could not convert '[^']*' from '[^']*' to 'qst::NotByPosition<qst::OptionDialogControls>'"
  "numberForOptionEndOfLine|cannot convert 'int' to 'qst::EndOfLine'"
  "rowForLocalCopy|cannot convert 'int' to 'qst::UndoLocalCopy'"
  "emptyBraces|could not convert '<brace-enclosed initializer list>\\(\\)' from '<brace-enclosed initializer list>' to 'qst::ByFieldName::Required'"
  "tagThenPositional|could not convert 'qst::ByFieldName\\(\\)' from 'qst::ByFieldName' to 'qst::NotByPosition<qst::RenameItemCall>'"
  "emptyParentheses|use of deleted function 'qst::RenameItemCall::RenameItemCall\\(\\)'.*no matching function for call to 'qst::ByFieldName::Required::Required\\(\\)'"
  "declaredOnly|use of deleted function 'qst::DeleteItemsCall::DeleteItemsCall\\(\\)'.*no matching function for call to 'qst::ByFieldName::Required::Required\\(\\)'"
  "positionalDialogTag|could not convert 'qst::ByFieldName\\(\\)' from 'qst::ByFieldName' to 'qst::NotByPosition<qst::OptionDialogResult>'"
  "positionalDeleteOptions|could not convert '[^']*' from '<brace-enclosed initializer list>' to 'qst::NotByPosition<qst::CDeleteItemsOptions>'"
  "swappedRenameOptions|could not convert '\"\\$/P\"' from 'const char \\[4\\]' to 'qst::NotByPosition<qst::CRenameOptions>'"
  "swappedSelectionFlags|could not convert '\"\\$/P\"' from 'const char \\[4\\]' to 'qst::NotByPosition<qst::CProjectSelection>'"
  "positionalAfterBase|could not convert '[^']*' from 'const char \\[10\\]' to 'qst::NotByPosition<qst::CGetFileOptions>'"
  "positionalArgument|invalid initialization of reference of type 'const qst::CRenameOptions&' from expression of type '<brace-enclosed initializer list>'"
  "swappedHistoryFlags|could not convert '\"\\$/P\"' from 'const char \\[4\\]' to 'qst::NotByPosition<qst::CProjectHistoryQuery>'")

separate_arguments(flags UNIX_COMMAND "${FLAGS}")

function(compile_case name result_var output_var)
  execute_process(
    # Plain quotes in the messages, whatever the locale.
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${COMPILER} ${flags} -fsyntax-only -DRECORD_CASE=RECORD_CASE_${name} ${SOURCE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
compile_case(control result output)
if(NOT result EQUAL 0)
  string(APPEND failures "control: does not compile:\n${output}\n")
endif()
foreach(entry IN LISTS cases)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 pattern)
  compile_case(${name} result output)
  if(result EQUAL 0)
    string(APPEND failures "${name}: compiles\n")
  elseif(NOT output MATCHES "${pattern}")
    string(APPEND failures "${name}: fails, but not with \"${pattern}\":\n${output}\n")
  else()
    message(STATUS "${name}: refused as expected")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
