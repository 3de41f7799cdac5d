// Every text the shell shows or hands to Windows, in one place so they can be read side by side.
// The bytes are code page 1252: non-ASCII characters are written as escapes ("verr\xE0", a grave = 0xE0).
// inline constexpr: one copy in the stub however many files use a text.
// Shared file: each shell engineer appends a block of their own at the end, under a heading comment.
#ifndef ZAVVO_SHELL_TEXTS_H
#define ZAVVO_SHELL_TEXTS_H

#include "zavvo_version.h"

// ---- Start-up -----------------------------------------------------------------------------------
// Caption of every failure box until the configuration block has given the archive title.
inline constexpr char kTextErrorCaption[] = "Errore..";
inline constexpr char kTextInternalError[] =
    "Errore Interno.\nE' stato riscontrato un errore interno\nIl programma verr\xE0 chiuso.";
inline constexpr char kTextOutOfMemory[] = "Memoria esaurita.\nChiudere qualche applicazione e riprovare.";
inline constexpr char kRichEditLibrary[] = "RICHED32.DLL";
inline constexpr char kCommonControlsLibrary[] = "COMCTL32.DLL";

// ---- Configuration block --------------------------------------------------------------------------
inline constexpr char kTextDefaultTitle[] = "Archivio Autoestraente";
inline constexpr char kTextArchiveReadError[] = "Errore nella lettura dell'archivio.";
inline constexpr char kTextWrongFileSize[] = "Dimensione del file errata, provare a scaricare nuovamente il file.";
inline constexpr char kTextWrongBlockVersion[] =
    "Versione MPV errata per questo modulo [errore interno].  Provare a ricreare l'archivio autoestraente.";
// Caption: the archive title just read.
inline constexpr char kTextUnknownCompression[] =
    "Tipo di compressione sconosciuto (attualmente supportato solo ZIP 2.0)";

// ---- Path macros ----------------------------------------------------------------------------------
// "%PROG%" is rewritten into this registry reference before it is resolved.
inline constexpr char kProgramFilesReference[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir";
// "%WINSYS%" under WOW64: the 32-bit system folder, looked up at run time.
inline constexpr char kKernelLibrary[] = "KERNEL32.DLL";
inline constexpr char kWow64SystemFolderCall[] = "GetSystemWow64DirectoryA";

// ---- Link label -----------------------------------------------------------------------------------
inline constexpr char kLinkLabelClass[] = "ZEL_URLText";
inline constexpr char kLinkLabelFontFace[] = "MS Sans Serif";
// Not inline: the one inline text that the linker's whole-program pass folds into the code would leave
// its section without a symbol, which the link reports.
constexpr char kMailtoPrefix[] = "mailto:";

// ---- Blocks of the other shell files follow, each under its own heading ---------------------------

// ---- Main dialog ----------------------------------------------------------------------------------
inline constexpr char kTextDestinationLabel[] = "Est&rarre In:";
inline constexpr char kTextMembersLabel[] = "Files &da Estrarre:";
inline constexpr char kTextOverwriteGroup[] = "&Files Esistenti - Sovrascrittura";
inline constexpr char kTextOverwriteAsk[] = "&Conferma";
inline constexpr char kTextOverwriteSkip[] = "Sa&lta";
inline constexpr char kTextOverwriteAll[] = "S&ovrascrivi";
inline constexpr char kTextExtract[] = "&Estrai";
inline constexpr char kTextClose[] = "&Annulla";
inline constexpr char kTextAbout[] = "&Informazioni";
inline constexpr char kTextHelp[] = "Ai&uto";
inline constexpr char kTextOpenWithArchiver[] = "Apri con &Vellicor";
// Shown up to the "#", opened behind it.
inline constexpr char kTextLinkLabel[] = "Creato con Zavvo  --  https://zavvo.example/#https://zavvo.example/";
// The system menu item is kTextAbout put through this format.
inline constexpr char kFormatMenuItem[] = "%s...";
// Check box caption: "<prefix> <verb> <command>"; the verb is "installa" for an INF file.
inline constexpr char kTextRunAfterPrefix[] = "Dopo l'estrazione,";
inline constexpr char kTextRunAfterInstall[] = "installa";
inline constexpr char kTextRunAfterExecute[] = "esegui";
inline constexpr char kRunAfterPlaceholder[] = "><";
inline constexpr char kInfExtension[] = ".INF";
inline constexpr char kTextHelpCaption[] = "Aiuto su Zavvo Self-Extractor...";
inline constexpr char kTextHelpBody[] =
    "Per estrarre i files contenuti in questo archivio premere \"Estrai\". "
    "I files verranno decompressi nella cartella specificata nel campo \"Estrarre In\". "
    "La cartella verr\xE0 creata se non presente. "
    "Questo archivio \xE8 un normale archivio ZIP: si pu\xF2 aprire anche con Vellicor "
    "o con qualunque altro programma che legga i files ZIP.\n\n"
    "Vellicor e Zavvo si possono scaricare gratuitamente da https://zavvo.example/";
// The command-line switches: the box of /? and, after kFormatUnknownSwitch's first line, of an
// unknown word. Caption kTextHelpCaption. The names stand in a column that ends before the second tab
// stop (16 average character widths), the texts in the next one: a name short of the first stop
// takes two tabs.
inline constexpr char kTextSwitches[] =
    "Opzioni:\n\n"
    "/S\t\tSenza finestre.\n"
    "/NORUN\t\tNon esegue il comando finale.\n"
    "/D=CARTELLA\tDestinazione (il resto della riga).\n"
    "/?\t\tQuesto elenco.";
inline constexpr char kFormatUnknownSwitch[] = "Opzione non valida: %s\n\n%s";
inline constexpr char kTextAboutCaption[] = "Informazione su Zavvo Self-Extractor...";
// Also the rich edit box's text when the message goes in the dialog and there is none.
inline constexpr char kTextAboutBody[] =
    "Questo archivio autoestraente \xE8 stato creato con Zavvo.\r\n"
    "Zavvo si pu\xF2 avere gratuitamente da https://zavvo.example/\r\n"
    "----------------------------------------\r\n"
    "Zavvo SFX \xE8 scritto e mantenuto dagli sviluppatori di Zavvo.\r\n"
    "Codice di decompressione (Deflate): gli sviluppatori di Zavvo.\r\n"
    "Traduzione italiana: la squadra di Zavvo e di Vellicor.\r\n"
    "----------------------------------------\r\n"
    "\"Chi ben comincia \xE8 a met\xE0 dell'opera.\" (proverbio)";
inline constexpr char kTextArchiverKey[] = "Software\\Vellicor\\General";
inline constexpr char kTextArchiverValue[] = "Directory";

// ---- Extraction run -------------------------------------------------------------------------------
// A failed run's message is "<reason>\r\n<this>" ("\r\n\r\n" after the out-of-memory reason).
inline constexpr char kTextNotExtracted[] = "Il file o i files selezionati non possono essere estratti.";
inline constexpr char kTextDirectoryError[] = "Errore nella directory ..";
inline constexpr char kTextWrongPassword[] = "Password Errata";
inline constexpr char kTextSuccess[] = "Tutti i files sono stati estratti con successo.";
inline constexpr char kExtractingTemplate[] = "EXTRACTING";
inline constexpr char kTextExtracting[] = "Estrazione in corso:";
inline constexpr char kTextProductName[] = "Zavvo";
// Overwrite prompt face of EXTRACTING; the caption is the file name followed by kTextExistsCaption.
inline constexpr char kTextFileExists[] = "Questo file esiste gi\xE0.  Sovrascrivere?";
inline constexpr char kTextExistsCaption[] = "...esiste gi\xE0, sovrascrivere?";
inline constexpr char kTextDontAskAgain[] = "Non &ripetere la domanda";
inline constexpr char kTextYes[] = "&Si";
inline constexpr char kTextNo[] = "&No";
inline constexpr char kPasswordTemplate[] = "PASSWD";
// The password prompt's caption is this text followed by the member name.
inline constexpr char kTextPasswordCaption[] = "Inserire la password per ";

// ---- Destination ----------------------------------------------------------------------------------
inline constexpr char kTextBrowseTitle[] = "Selezionare la cartella in cui estrarre i files. . .";
inline constexpr char kTextNewFolderButton[] = "&Nuovo...";
inline constexpr char kTextOk[] = "&OK";
inline constexpr char kNewFolderTemplate[] = "DLGNEW";
inline constexpr char kTextNewFolderCaption[] = "Crea una Nuova Cartella";
inline constexpr char kTextCurrentFolder[] = "C&artella Corrente:";
inline constexpr char kTextNewFolderName[] = "&Nome Nuova Cartella:";
inline constexpr char kButtonClass[] = "BUTTON";
// Appended to a folder to probe it for an entry that is neither folder, hidden nor system file.
inline constexpr char kProbeName[] = "NUL";
inline constexpr char kAllEntries[] = "*.*";

// ---- After-extraction action and archiver ---------------------------------------------------------
inline constexpr char kVerbOpen[] = "open";
inline constexpr char kCurrentFolder[] = ".";
inline constexpr char kFormatQuoted[] = "\"%s\"";
inline constexpr char kTextArchiverFailed[] = "Impossibile avviare Vellicor";
// INF installation: "<program> <entry>[.ntx86] 132 <INF path>"; 132 = 128 (the INF's folder is the
// source path) + 4 (restart only if needed, after asking).
inline constexpr char kInstallerProgram95[] = "rundll.exe";
inline constexpr char kInstallerEntry95[] = " setupx.dll,InstallHinfSection DefaultInstall";
inline constexpr char kInstallerProgramNt[] = "rundll32.exe";
inline constexpr char kInstallerEntryNt[] = " setupapi.dll,InstallHinfSection DefaultInstall";
inline constexpr char kInfNtDecoration[] = ".ntx86";
inline constexpr char kInfRebootMode[] = " 132 ";

// ---- Log of /LOG= ---------------------------------------------------------------------------------
// Each line is "<label>: <text>"; the labels are fixed words that scripts may search for, the texts
// name what the line is about. English, as the README that documents them for administrators.
inline constexpr char kLogLineFormat[] = "%s: %.700s";  // label, text cut to the line's room
inline constexpr char kLogLabelFormat[] = "%s";
inline constexpr char kLogErrorNumberFormat[] = " (error %lu)";
inline constexpr char kLogVersion[] = "version";          // the stub's product name and version
inline constexpr char kLogCommand[] = "command";          // the command line as given (it holds no password)
inline constexpr char kLogDestination[] = "destination";  // the folder the run extracts into, as resolved
inline constexpr char kLogExtracted[] = "extracted";      // a member written without error: its path below it
inline constexpr char kLogSkipped[] = "skipped";          // an existing file kept by the overwrite policy
inline constexpr char kLogFailed[] = "failed";            // a member that could not be written, and why
inline constexpr char kLogRun[] = "run";                  // the after-extraction command as started
inline constexpr char kLogRunExit[] = "run exit";         // the exit code of the program it started
inline constexpr char kLogError[] = "error";              // why the run stopped before or instead of extracting
inline constexpr char kLogWarning[] = "warning";          // something the run did not do as configured
inline constexpr char kLogExit[] = "exit";                // the exit code of the self-extracting file
inline constexpr char kLogProduct[] = "Zavvo SFX " ZAVVO_VERSION;
// The texts of the error lines.
inline constexpr char kLogBadSwitch[] = "error: bad switch";  // the word at fault follows
inline constexpr char kLogNoConfigurationLine[] = "error: no configuration block";
inline constexpr char kLogHelpUnderSilent[] = "/? under /S";
inline constexpr char kLogPasswordFileFailed[] = "error: cannot read the /PWFILE= file";
inline constexpr char kLogNoConfiguration[] = "no configuration block";
inline constexpr char kLogNoMemory[] = "out of memory";
inline constexpr char kLogNoRichEdit[] = "no RICHED32.DLL";
inline constexpr char kLogNotStarted[] = "not started";

// ---- Destination: the log's lines of a destination refused ("error: <why>: <folder>") -------------
inline constexpr char kLogDestinationUnresolved[] = "error: destination resolves to nothing";
inline constexpr char kLogDestinationNotMade[] = "error: destination cannot be made";
inline constexpr char kLogDestinationIsFile[] = "error: destination is a file";
inline constexpr char kLogDestinationTooLong[] = "error: destination over 259 characters";
// A configured destination that resolved to nothing: "warning: ...: <as configured>".
inline constexpr char kLogDestinationStandIn[] = "warning: destination resolves to nothing";

#endif
