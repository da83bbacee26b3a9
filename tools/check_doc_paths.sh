#!/usr/bin/env bash
# Checks that every repository path named in README.md and docs/*.md exists.
#   tools/check_doc_paths.sh [repository folder]
# A path is a `quoted` word or a link target that starts with one of the repository's
# top folders (src/, tests/, docs/, tools/, bench/, headoffice/, resources/, cmake/,
# packaging/, .ci/);
# "*" in it is a pattern that must match at least one file; a word holding "<" is a
# placeholder (`src/<subsystem>/ui`) and is not checked. Prints each missing path
# with the file and line naming it, and fails when there is one.
set -euo pipefail
root=${1:-"$(dirname "$(readlink -f "$0")")/.."}
cd "$root"

shopt -s nullglob
missing=0
checked=0
for doc in README.md docs/*.md; do
  [ -f "$doc" ] || continue
  # `word` and ](target), with the line number in front.
  while IFS=: read -r line path; do
    path=${path%%#*}          # a link's #anchor
    path=${path%/}
    [[ $path == *'<'* ]] && continue
    case "$path" in
      src/*|tests/*|docs/*|tools/*|bench/*|headoffice/*|resources/*|cmake/*|packaging/*|.ci/*) ;;
      *) continue ;;
    esac
    checked=$((checked + 1))
    if [[ $path == *'*'* ]]; then
      matches=($path)
      [ ${#matches[@]} -gt 0 ] && continue
    elif [ -e "$path" ]; then
      continue
    fi
    echo "$doc:$line: $path does not exist"
    missing=$((missing + 1))
  done < <(grep -noE '`[^` ]+`|\]\([^) ]+\)' "$doc" | sed -E 's/^([0-9]+):[`]?\]?\(?([^`)]*)[`)]?$/\1:\2/')
done

if [ "$checked" -eq 0 ]; then
  echo "no paths found in README.md and docs/*.md"
  exit 1
fi
if [ "$missing" -gt 0 ]; then
  echo "$missing of $checked paths named in the documentation do not exist"
  exit 1
fi
echo "all $checked paths named in the documentation exist"
