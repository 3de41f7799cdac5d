#!/usr/bin/env python3
"""The Windows release: zavvo-sfx-VERSION-windows-x64.zip, one folder of that name holding both
programs, the stub they find beside them, README.md, LICENSE and CHANGELOG.md. One input gives one
file: the members in a fixed order, each dated SOURCE_DATE_EPOCH (else 1 January 1980).

    release_zip.py OUTPUT.zip FOLDER_NAME FILE...
"""
import os
import sys
import time
import zipfile


def main():
    output, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    when = time.gmtime(max(epoch, 315532800))[:6]
    partial = output + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in files:
            info = zipfile.ZipInfo(folder + "/" + os.path.basename(path), date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # Windows: DOS attributes only
            info.external_attr = 0x20
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(partial, output)


if __name__ == "__main__":
    main()
