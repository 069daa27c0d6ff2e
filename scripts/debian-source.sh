# Sourced by the scripts that build a library from Debian's own source package (for a platform Debian
# ships no build of): fetch_source, through a private apt configuration under $apt_dir (deb-src
# lines for Debian's mirrors), so the machine's own apt setup is left as it is.
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root)
apt_ready=
# fetch_source PACKAGE BINARY: unpacks PACKAGE's source under $apt_dir/src/PACKAGE and echoes
# its folder; the version the Linux build uses (that of BINARY) first, then the newest.
fetch_source() {
  local package=$1 binary=$2
  if [ -z "$apt_ready" ]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : > "$apt_dir/sources.list"
    for suite in "bookworm main" "bookworm-updates main"; do
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite" >> "$apt_dir/sources.list"
    done
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main" >> "$apt_dir/sources.list"
    apt-get "${apt_opts[@]}" update -qq >/dev/null
    apt_ready=1
  fi
  local linux_version versions fetched= dir=$apt_dir/src/$package
  linux_version=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null || true)
  mapfile -t versions < <( { [ -n "$linux_version" ] && echo "$linux_version";
    apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p'; } | awk '!seen[$0]++')
  for version in "${versions[@]}"; do
    rm -rf "$dir" && mkdir -p "$dir"
    if (cd "$dir" && apt-get "${apt_opts[@]}" source -qq "$package=$version" >/dev/null 2>&1); then
      fetched=$version
      break
    fi
  done
  [ -n "$fetched" ] || { echo "hr7413: cannot fetch Debian's $package source" >&2; exit 1; }
  [ "$fetched" = "$linux_version" ] ||
    echo "hr7413: $package $fetched built from source (Linux has ${linux_version:-none})" >&2
  echo "$fetched" > "$dir/debian-version"
  find "$dir" -maxdepth 1 -mindepth 1 -type d -print -quit
}

