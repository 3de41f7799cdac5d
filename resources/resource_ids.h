/* Resource names and control ids, shared by zavvo.rc, the shell and the UI test driver.
   Plain #defines only, so that the resource compiler reads this file too.
   The numeric ids are part of the stub's outside face (tests find controls by them): never renumber.
   Names are <kind>_<dialog>_<role>. Resource names are given as strings for code (FindResource,
   DialogBox, LoadIcon, LoadCursor); zavvo.rc itself writes the bare upper-case names. */
#ifndef ZAVVO_RESOURCE_IDS_H
#define ZAVVO_RESOURCE_IDS_H

/* Resource names */
#define RES_MAINDIALOG "MAINDIALOG"
#define RES_EXTRACTING "EXTRACTING"
#define RES_PASSWD "PASSWD"
#define RES_DLGNEW "DLGNEW"
#define RES_MNICON "MNICON"
#define RES_URLHAND "URLHAND"

/* Controls without an id (etched lines, placeholder statics) */
#define IDC_STATIC_NONE (-1)

/* MAINDIALOG */
#define IDC_MAIN_EXTRACT 1              /* default push button "&Estrai" (IDOK) */
#define IDC_MAIN_CLOSE 2                /* "&Annulla" (IDCANCEL) */
#define IDC_MAIN_HELP 9                 /* "Ai&uto" */
#define IDC_MAIN_ARCHIVER 10            /* "Apri con &Vellicor" */
#define IDC_MAIN_DESTINATION_LABEL 100  /* "Est&rarre In:" */
#define IDC_MAIN_DESTINATION 101        /* edit box of the destination folder */
#define IDC_MAIN_SEPARATOR 102          /* vertical etched line */
#define IDC_MAIN_ABOUT 103              /* "&Informazioni" */
#define IDC_MAIN_MEMBERS_LABEL 104      /* "Files &da Estrarre:" */
#define IDC_MAIN_LINK 105               /* link label, class "ZEL_URLText" */
#define IDC_MAIN_ICON 106               /* static icon MNICON */
#define IDC_MAIN_MEMBERS_SELECTABLE 301 /* extended-selection member list */
#define IDC_MAIN_MEMBERS_DISPLAY 302    /* display-only member list */
#define IDC_MAIN_MESSAGE 303            /* RichEdit message box, initially hidden */
#define IDC_MAIN_OVERWRITE_ALL 501      /* "S&ovrascrivi" (policy 8) */
#define IDC_MAIN_OVERWRITE_SKIP 502     /* "Sa&lta" (policy 16) */
#define IDC_MAIN_OVERWRITE_ASK 503      /* "&Conferma" (policy 0), starts the group */
#define IDC_MAIN_OVERWRITE_GROUP 509    /* "&Files Esistenti - Sovrascrittura" */
#define IDC_MAIN_BROWSE 775             /* "..." */
#define IDC_MAIN_RUN_AFTER 1007         /* after-extraction check box */

/* System menu item appended to MAINDIALOG's system menu ("&Informazioni...") */
#define IDM_MAIN_SYSMENU_ABOUT 220

/* EXTRACTING (progress face and overwrite prompt face) */
#define IDC_EXTRACTING_CANCEL 2     /* "&Annulla", progress face */
#define IDC_EXTRACTING_YES 6        /* "&Si", prompt face (IDYES) */
#define IDC_EXTRACTING_NO 7         /* "&No", prompt face (IDNO) */
#define IDC_EXTRACTING_NAME 101     /* read-only name box */
#define IDC_EXTRACTING_PROGRESS 102 /* msctls_progress32 */
#define IDC_EXTRACTING_HEADING 103  /* "Estrazione in corso:" / "Questo file esiste gi\xE0..." */
#define IDC_EXTRACTING_PRODUCT 105  /* greyed "Zavvo" over the top line */
#define IDC_EXTRACTING_DONT_ASK 401 /* "Non &ripetere la domanda" */

/* PASSWD */
#define IDC_PASSWD_OK 1      /* "ok" */
#define IDC_PASSWD_ENTRY 101 /* masked edit box */

/* DLGNEW */
#define IDC_DLGNEW_OK 1              /* "&OK" */
#define IDC_DLGNEW_CANCEL 2          /* "&Annulla" */
#define IDC_DLGNEW_CURRENT_LABEL 101 /* "C&artella Corrente:" */
#define IDC_DLGNEW_NAME_LABEL 102    /* "&Nome Nuova Cartella:" */
#define IDC_DLGNEW_CURRENT 3001      /* bordered static showing the browse path */
#define IDC_DLGNEW_NAME 3002         /* edit box of the new folder's name */

/* Folder-browse dialog of the shell (not a template of ours): its own buttons and the added one */
#define IDC_BROWSE_OK 1
#define IDC_BROWSE_CANCEL 2
#define IDC_BROWSE_NEW_FOLDER 220 /* "&Nuovo...", created at run time */

#endif
