// Tree filling: the access-object tree, a device list and the person-group tree shown in a
// cExTree. Each function appends to the tree (the owner empties it first) and binds every
// shown element to its item through the element's TreeItemData. The pictures are indexes
// into the client's shared small-icon image list, which the owner gives the tree first.
#pragma once

#include "prj/funct/list.h"
#include "prj/gui/cntrls/extree.h"

// Indexes of the pictures in the shared small-icon image list; -1 until the list is built
// (the client's start-up fills them when it builds the list).
extern int ImgIdx_Blank;
extern int ImgIdx_GreyCircle;
extern int ImgIdx_RedCircle;
extern int ImgIdx_YellowCircle;
extern int ImgIdx_GreenCircle;
extern int ImgIdx_Door;
extern int ImgIdx_Turnstile;
extern int ImgIdx_Clock;
extern int ImgIdx_Exclamation;
extern int ImgIdx_Group;

// Modes: 0 objects with their access points; 3 locations only, objects without access
// points inactive; others every object without points and without colouring.
void LoadAO(cExTree* tree, int mode);
// The devices of one list by their IPv4 addresses (PLX, ZRG, MRVT1, MRVT2 and ETH records;
// records of other types hold no address and are left out).
void LoadDevList(cExTree* tree, DEV_DATA_LIST* list);
// Modes: 0 groups below type 1000 only; 2 each group with its schedule; 1 and others each
// group with its permitted access objects. image -1: no picture.
void LoadPG(cExTree* tree, C_TREE_LIST* list, int image, int mode);
