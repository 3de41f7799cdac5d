// Every text the shell shows or hands to Windows, in one place so they can be read side by side.
// The bytes are code page 1252: non-ASCII characters are written as escapes ("verr\xE0" is "verrà").
// inline constexpr: one copy in the stub however many files use a text.
// Shared file: each shell engineer appends a block of their own at the end, under a heading comment.
#ifndef ZAVVO_SHELL_TEXTS_H
#define ZAVVO_SHELL_TEXTS_H

// ---- Start-up -----------------------------------------------------------------------------------
// Caption of every failure box until the configuration block has given the archive title.
inline constexpr char kTextErrorCaption[] = "Errore..";
inline constexpr char kTextInternalError[] =
    "Errore Interno.\nE' stato riscontrato un errore interno\nIl programma verr\xE0 chiuso.";
inline constexpr char kTextOutOfMemory[] = "Memoria esaurita.\nChiudere qualche applicazione e riprovare.";
inline constexpr char kRichEditLibrary[] = "RICHED32.DLL";
inline constexpr char kMainDialogTemplate[] = "MAINDIALOG";

// ---- Configuration block --------------------------------------------------------------------------
inline constexpr char kTextDefaultTitle[] = "Archivio Autoestraente";
inline constexpr char kTextArchiveReadError[] = "Errore nella lettura dell'archivio.";
inline constexpr char kTextWrongFileSize[] = "Dimensione del file errata, provare a scaricare nuovamente il file.";
inline constexpr char kTextWrongBlockVersion[] =
    "Versione MPV errata per questo modulo [errore interno].  Provare a ricreare l'archivio autoestraente.";
// Caption: the archive title just read.
inline constexpr char kTextUnknownCompression[] = "Tipo di compressione sconosciuto (attualmente supportato solo ZIP 2.0)";

// ---- Path macros ----------------------------------------------------------------------------------
// "%PROG%" is rewritten into this registry reference before it is resolved.
inline constexpr char kProgramFilesReference[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir";

// ---- Link label -----------------------------------------------------------------------------------
inline constexpr char kLinkLabelClass[] = "ZEL_URLText";
inline constexpr char kLinkLabelFontFace[] = "MS Sans Serif";
inline constexpr char kLinkLabelCursor[] = "URLHAND";
inline constexpr char kMailtoPrefix[] = "mailto:";

// ---- Blocks of the other shell files follow, each under its own heading ---------------------------

#endif
