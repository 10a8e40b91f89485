// The four completion scripts. Each one runs the program's completion
// request with the words typed so far, reads the candidates and the closing
// ":<code>" line (codes: completion.h), and offers the candidates.
#include <string>

#include "cli/completion.h"

namespace velk::cli {
namespace {

// @NAME@ is filled first, then @REQUEST@. When descriptions is false, kCompleteRequestNoDesc is
// used, which the request command recognises by called_as and answers without descriptions.
std::string Script(const char* text, const std::string& name, bool descriptions) {
  return Fill(Fill(text, "@NAME@", name), "@REQUEST@", descriptions ? kCompleteRequest : kCompleteRequestNoDesc);
}

// Bash passes the words between the program name and the cursor, plus the current word. A last
// line not of the form ":<digits>" means no completion. Bit 1 switches off the default file
// fallback and offers nothing. Otherwise the names (the text before any tab) fill COMPREPLY, and
// bit 2 also switches off the fallback. So only code 0 with no candidate lets "-o default"
// complete file names.
constexpr const char* kBash = R"SCRIPT(# bash completion for @NAME@

__@NAME@_complete() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        # Keep "--flag=value" and "a:b" as one word.
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local -a lines
    mapfile -t lines < <(@NAME@ @REQUEST@ "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
    local count=${#lines[@]}
    ((count > 0)) || return 0
    local last=${lines[count-1]}
    [[ $last =~ ^:([0-9]+)$ ]] || return 0
    local code=${BASH_REMATCH[1]}
    unset 'lines[count-1]'
    COMPREPLY=()
    if ((code & 1)); then
        # The words made no sense to the program: offer nothing, not even
        # file names.
        compopt +o default 2>/dev/null
        return 0
    fi

    local line
    for line in "${lines[@]}"; do
        line=${line%%$'\t'*}
        [[ -n $line ]] && COMPREPLY+=("$line")
    done
    if ((code & 2)); then
        compopt +o default 2>/dev/null
    fi
    return 0
}

# With no candidate, "-o default" lets bash complete file names.
complete -o default -F __@NAME@_complete @NAME@
)SCRIPT";

// Zsh unquotes the typed words with (Q) before passing them. Colons in names are escaped because
// _describe splits name and description at a colon. Bit 1 makes the function fail, and with no
// candidate _files runs unless bit 2 is set. The closing block runs the function directly when zsh
// loads this as an autoloaded function file, and registers it with compdef when the text is
// sourced.
constexpr const char* kZsh = R"SCRIPT(#compdef @NAME@
# zsh completion for @NAME@

_@NAME@() {
    local -a lines candidates
    local out code line name desc
    out=$(@NAME@ @REQUEST@ "${(@Q)words[2,CURRENT-1]}" "${(Q)words[CURRENT]}" 2>/dev/null)
    lines=("${(@f)out}")
    line=${lines[-1]}
    [[ $line == :<-> ]] || return 1
    code=${line#:}
    lines=("${(@)lines[1,-2]}")
    (( code & 1 )) && return 1

    for line in "${lines[@]}"; do
        [[ -z $line ]] && continue
        name=${line%%$'\t'*}
        name=${name//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            desc=${line#*$'\t'}
            candidates+=("$name:$desc")
        else
            candidates+=("$name")
        fi
    done
    if (( ${#candidates} > 0 )); then
        _describe -t @NAME@ '@NAME@' candidates
        return
    fi
    (( code & 2 )) || _files
}

if [[ $funcstack[1] == _@NAME@ ]]; then
    _@NAME@ "$@"
else
    compdef _@NAME@ @NAME@
fi
)SCRIPT";

// Fish uses a condition function to store the candidates in a global variable that the complete
// rule then lists, with "-f" suppressing files whenever the rule applies. The function fails only
// when there is no candidate and bit 2 is clear, which makes the rule not apply and lets fish
// complete files. When bit 1 is set it succeeds with no results, so nothing is offered.
constexpr const char* kFish = R"SCRIPT(# fish completion for @NAME@

# Asks the program and keeps its candidates for the completion below; fails
# when the program has none and file names are allowed, so that fish falls
# back to its own file completion, which knows its quotes, "~" and "=".
function __@NAME@_prepare_completions
    set -g __@NAME@_comp_results
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -e tokens[1]
    set -l out (@NAME@ @REQUEST@ $tokens "$current" 2>/dev/null)
    set -q out[1]; or return 0
    string match -qr '^:[0-9]+$' -- $out[-1]; or return 0
    set -l code (string sub -s 2 -- $out[-1])
    set -e out[-1]
    # The words made no sense to the program: offer nothing.
    test (math "$code % 2") -eq 0; or return 0
    set -g __@NAME@_comp_results $out
    set -q out[1]; and return 0
    test (math "floor($code / 2) % 2") -ne 0
end

complete -c @NAME@ -e
complete -c @NAME@ -n __@NAME@_prepare_completions -f -a '$__@NAME@_comp_results'
)SCRIPT";

// PowerShell takes the command elements ending before the cursor, minus the program name, as the
// words. Before version 7.3 an empty current word is passed as '""'. With no candidates and bit 1
// or 2 set, it returns a single blank result to block file names. When bit 1 is set, the candidate
// lines are dropped, and a candidate without a description uses its name as the tooltip.
constexpr const char* kPowerShell = R"SCRIPT(# PowerShell completion for @NAME@

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    $typed = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $CursorPosition } |
        ForEach-Object { $_.ToString() })
    $before = @()
    if ($typed.Count -gt 1) { $before = $typed[1..($typed.Count - 1)] }
    $current = $WordToComplete
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3.0') { $current = '""' }

    $lines = @(& @NAME@ @REQUEST@ @before $current 2>$null)
    if ($lines.Count -eq 0) { return }
    if ($lines[-1] -notmatch '^:(\d+)$') { return }
    $code = [int]$Matches[1]

    $candidates = @()
    if ($lines.Count -gt 1 -and -not ($code -band 1)) { $candidates = $lines[0..($lines.Count - 2)] }
    if ($candidates.Count -eq 0 -and ($code -band 3)) {
        # An empty result would make PowerShell offer file names.
        return [System.Management.Automation.CompletionResult]::new(' ', ' ', 'ParameterValue', ' ')
    }
    foreach ($line in $candidates) {
        $name, $desc = $line -split "`t", 2
        if (-not $desc) { $desc = $name }
        [System.Management.Automation.CompletionResult]::new($name, $name, 'ParameterValue', $desc)
    }
}
)SCRIPT";

}  // namespace

// Each builder fills one template; the completion command's handlers call them with the root's
// name.
std::string BashScript(const std::string& name, bool descriptions) { return Script(kBash, name, descriptions); }
std::string ZshScript(const std::string& name, bool descriptions) { return Script(kZsh, name, descriptions); }
std::string FishScript(const std::string& name, bool descriptions) { return Script(kFish, name, descriptions); }
std::string PowerShellScript(const std::string& name, bool descriptions) {
  return Script(kPowerShell, name, descriptions);
}

}  // namespace velk::cli
