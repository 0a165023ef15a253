/*
 * Declares gf_other() alone; gf_base() does not come with this header.
 */
#pragma once
int gf_other();
