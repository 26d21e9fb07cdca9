#!/usr/bin/env bash
# Fails, naming the file and line, when an include breaks the layout of the code:
# - a folder under src/ includes a folder it must not: each rule below is a folder and the
#   folders (besides itself, and everything under them) its files may include, and every folder
#   needs a rule, so that a new one cannot slip past;
# - an include without a folder names a file that is not in the including file's own folder;
# - an include climbs out of its folder ("../"), anywhere in src, tests, tools or bench;
# - a header of the project is included in angle brackets (<app/...>), which are for the
#   system's and the libraries' headers.
set -euo pipefail
cd "$(dirname "$0")/.."
rules=(
    "platform:"
    "gst:"
    "sip/message:"
    "sip/auth:sip/message"
    "sip/transport:platform"
    "sip/core:sip/message sip/auth platform"
    "sip/call:sip/message sip/core platform media"
    "sip/ua:sip/message sip/auth sip/transport sip/core sip/call platform media"
    "media:gst platform"
    "host:gst platform"
    "app/models:platform"
    "app/config:"
    "app/theme/scheme:"
    "app/theme:app/config app/theme/scheme"
    "app/screens/kit:app/theme app/models platform"
    "app/services/central:app/config app/models platform media"
    "app/services/contacts:app/models platform"
    "app/services/audio:app/models platform host media"
    "app/services/desktop:app/config platform host"
    "app/services/telephony:app/services/central app/services/desktop app/config app/models platform sip media"
    "app/services/setup:app/services/telephony app/services/central app/services/contacts app/config app/models platform"
    "app/services:app/services app/config app/models platform"
    "app:app platform host media sip"
)
declare -A allowed
for rule in "${rules[@]}"; do
    allowed[${rule%%:*}]=" ${rule#*:} "
done

status=0
fail() {
    echo "$1"
    status=1
}

# Whether folder $2 is among the folders (or under one of them) in the list $1.
listed() {
    local entry
    for entry in $1; do
        [[ $2 == "$entry" || $2 == "$entry"/* ]] && return 0
    done
    return 1
}

# <file>:<line>:<include as written with its delimiters>, for every include of the C++ files
# under the folders given.
includes() {
    git ls-files -z -- "${@/%//*.h}" "${@/%//*.cpp}" |
        xargs -0 grep -Hn -oE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' |
        sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*/:/'
}

while IFS=: read -r file line written; do
    name=${written:1:${#written}-2}
    if [[ $name == ../* || $name == */../* ]]; then
        fail "$file:$line: includes $written, above its own folder"
    fi
    if [[ $written == \<* ]] && { [[ -f src/$name ]] || [[ -f tests/support/$name ]]; }; then
        fail "$file:$line: includes the project's $name in angle brackets"
    fi
done < <(includes src tests tools bench)

while IFS=: read -r file line written; do
    [[ $written == \"* ]] || continue
    name=${written:1:${#written}-2}
    [[ $name == *../* ]] && continue # told above
    folder=$(dirname "${file#src/}")
    if [[ -z ${allowed[$folder]+set} ]]; then
        fail "$file: src/$folder has no rule in scripts/check-layers.sh"
        continue
    fi
    if [[ $name != */* ]]; then
        # Generated next to the source (foo.moc) or a file of the same folder.
        [[ $name == *.moc || -f src/$folder/$name ]] ||
            fail "$file:$line: includes $written, which is not in src/$folder"
        continue
    fi
    target=$(dirname "$name")
    [[ $target == "$folder" ]] && continue
    listed "${allowed[$folder]}" "$target" ||
        fail "$file:$line: includes $name ($folder may include:${allowed[$folder]% })"
done < <(includes src)
exit $status
